// A watch whose first way can fail only after it started (a KWin script that never calls, a
// GNOME Shell extension that is absent): it runs that way, and when it fails it makes the
// next watch and runs that one instead, with the same active and wanted state. The shell
// sees one watch throughout; backendChanged() tells it to show the new way in the status.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/probed_program_watch.h"

namespace z472 {

class FallbackProgramWatch final : public ProgramWatch {
    Q_OBJECT

public:
    // `makeNext` is called once, when `first` fails; it must return a watch (the process
    // scan always opens).
    FallbackProgramWatch(std::unique_ptr<ProbedProgramWatch> first,
                         std::function<std::unique_ptr<ProgramWatch>()> makeNext,
                         QObject* parent = nullptr);
    ~FallbackProgramWatch() override;

    ProgramWatchMode mode() const override { return current()->mode(); }
    QString modeText() const override { return current()->modeText(); }
    // Why the first way was given up (empty while it runs).
    const QString& fallbackReason() const { return reason_; }
    const ProgramWatch* current() const;

signals:
    // The first way failed and the next one now runs; `why` says what failed.
    void backendChanged(const QString& why);

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    void switchToNext(const QString& why);
    ProgramWatch* currentWatch();

    std::unique_ptr<ProbedProgramWatch> first_;
    std::function<std::unique_ptr<ProgramWatch>()> makeNext_;
    std::unique_ptr<ProgramWatch> next_;
    QString reason_;
};

}  // namespace z472
