// The signals that ask a program to end politely: SIGTERM (what a desktop sends at logout,
// and what `kill` sends) and SIGINT (Ctrl+C in the terminal that started it). A signal
// handler may do almost nothing, so it only writes a byte into a socket pair; the event loop
// reads it and emits `received`, and the program ends from there the way its own "Exit"
// does: files saved, hooks released, the keyboard left showing its stored profile.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace z472 {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of SIGTERM and SIGINT (one object at a time; a second one
    // installs nothing and reports not installed).
    explicit TerminationSignals(QObject* parent = nullptr);
    // Gives the signals their default action again.
    ~TerminationSignals() override;

    bool installed() const { return installed_; }

signals:
    // A signal arrived; `signalNumber` is SIGTERM or SIGINT.
    void received(int signalNumber);

private:
    void readPending();

    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace z472
