// The z472-emulator program as a child process of a test: started with the given arguments,
// driven through its stdin, its stdout and stderr collected as they come. Killed (and
// waited for) when the test ends early.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace z472::test {

inline const QString kEmulatorProgram = QStringLiteral(Z472_BINARY_DIR "/apps/z472-emulator");

class EmulatorProcess {
public:
    explicit EmulatorProcess(const QStringList& arguments) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += QString::fromUtf8(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += QString::fromUtf8(process.readAllStandardError()); });
        process.start(kEmulatorProgram, arguments);
    }
    ~EmulatorProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // One command line on the emulator's stdin ("unplug\n").
    void say(const char* line) { process.write(line); }
    bool finished(int timeoutMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                            static_cast<int>(std::min<qint64>(left, 50)));
        }
        return true;
    }

    QProcess process;
    QString out;
    QString err;
};

}  // namespace z472::test
