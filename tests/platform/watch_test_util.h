// Helpers for the single-instance and program-watch tests: waiting on the event loop for a
// condition, and a helper program whose standard output is read line by line.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <ostream>

// Readable failure messages for texts and lists of texts (found by gtest through ADL).
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace z472::test {

// Runs the event loop until `done` holds or `timeoutMs` passed; true when it holds. The
// time-out only bounds a failure.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::min<qint64>(left, 50)));
    }
    return true;
}

// A helper program started with an argument list (no shell); its output lines are
// collected as they come.
class LineProcess {
public:
    LineProcess() {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { take(); });
    }
    ~LineProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    void start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, arguments);
        process_.waitForStarted(10000);
    }

    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }

    const QStringList& lines() {
        take();
        return lines_;
    }
    int count(const QString& line) { return static_cast<int>(lines().count(line)); }
    // The first line that starts with `prefix`, or an empty text.
    QString lineStarting(const QString& prefix) {
        for (const QString& line : lines())
            if (line.startsWith(prefix)) return line;
        return {};
    }
    bool waitForLineStarting(const QString& prefix, int timeoutMs = 10000) {
        return WaitUntil([&] { return !lineStarting(prefix).isEmpty(); }, timeoutMs);
    }
    bool waitForCount(const QString& line, int n, int timeoutMs = 10000) {
        return WaitUntil([&] { return count(line) >= n; }, timeoutMs);
    }
    bool waitForEnd(int timeoutMs = 15000) {
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    void take() {
        buffer_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            lines_.append(QString::fromUtf8(buffer_.left(end)));
            buffer_.remove(0, end + 1);
        }
    }

    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

}  // namespace z472::test
