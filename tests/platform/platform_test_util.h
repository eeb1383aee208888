// Helpers for the desktop-service tests: environment variables set for one test, running a
// program and reading its output, and the repeat values as `xset q` shows them.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace z472::test {

// Sets (or, with nullptr, removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

inline ProgramRun RunProgram(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// What `xset q` says about key repeat: on/off, the delay in ms and the rate in characters
// per second (xset shows 1000 / interval, the whole part).
struct XsetRepeat {
    bool on = false;
    int delayMs = -1;
    int rate = -1;
};

inline std::optional<XsetRepeat> ParseXsetQuery(const QString& text) {
    XsetRepeat result;
    const QRegularExpression onOff(QStringLiteral("auto repeat:\\s+(on|off)"));
    const QRegularExpression rates(
        QStringLiteral("auto repeat delay:\\s+(\\d+)\\s+repeat rate:\\s+(\\d+)"));
    const auto m1 = onOff.match(text);
    const auto m2 = rates.match(text);
    if (!m1.hasMatch() || !m2.hasMatch()) return std::nullopt;
    result.on = m1.captured(1) == QLatin1String("on");
    result.delayMs = m2.captured(1).toInt();
    result.rate = m2.captured(2).toInt();
    return result;
}

}  // namespace z472::test
