#include "platform/fallback_program_watch.h"

#include <QTimer>

namespace z472 {

FallbackProgramWatch::FallbackProgramWatch(std::unique_ptr<ProbedProgramWatch> first,
                                           std::function<std::unique_ptr<ProgramWatch>()> makeNext,
                                           QObject* parent)
    : ProgramWatch(parent), first_(std::move(first)), makeNext_(std::move(makeNext)) {
    connect(first_.get(), &ProgramWatch::programStarted, this, &ProgramWatch::programStarted);
    // Queued: the failing watch is still inside its own reply or timer handler when it
    // tells; the next watch starts from the event loop.
    connect(first_.get(), &ProbedProgramWatch::failed, this,
            &FallbackProgramWatch::switchToNext, Qt::QueuedConnection);
}

FallbackProgramWatch::~FallbackProgramWatch() {
    if (isActive()) stopWatching();
}

const ProgramWatch* FallbackProgramWatch::current() const {
    return next_ ? next_.get() : static_cast<const ProgramWatch*>(first_.get());
}

ProgramWatch* FallbackProgramWatch::currentWatch() {
    return next_ ? next_.get() : static_cast<ProgramWatch*>(first_.get());
}

bool FallbackProgramWatch::startWatching() {
    ProgramWatch* watch = currentWatch();
    watch->setProgramWatch(true, true);
    if (watch->isActive() || next_) return watch->isActive();
    // The first way refused at once (its service left the bus since it was chosen).
    switchToNext(first_->lastError());
    return currentWatch()->isActive();
}

void FallbackProgramWatch::stopWatching() { currentWatch()->setProgramWatch(false, true); }

void FallbackProgramWatch::switchToNext(const QString& why) {
    if (next_ || !first_) return;
    first_->setProgramWatch(false, true);
    reason_ = why;
    next_ = makeNext_();
    connect(next_.get(), &ProgramWatch::programStarted, this, &ProgramWatch::programStarted);
    if (isActive()) next_->setProgramWatch(true, true);
    emit backendChanged(why);
}

}  // namespace z472
