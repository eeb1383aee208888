// Waiting on the GUI thread. The device layer never blocks and never polls: a command that
// waits for its acknowledgement runs the Qt event loop, so input reports, timers and clicks
// go on being handled meanwhile. A wait ends when its condition holds, when its time is up,
// when the caller abandons it (the device went away) or when the application quits.
//
// Whatever changes a condition a wait may be watching (an input report handled, a device
// attached or detached, a transaction ended) calls WakeWaits(), and every running wait looks
// at its condition again.
#pragma once

#include <cstdint>
#include <functional>

namespace z472::device {

// True once the application is quitting: QCoreApplication::quit()/exit() was called, the
// application object is being destroyed, or there is none. Waits end at once then.
bool ApplicationTerminating();

// Makes every running wait test its condition again.
void WakeWaits();

// Runs the event loop until `done` holds, `timeoutMs` passed, `abandon` (when given) holds,
// or the application terminates. Returns done() as it is at the end. Nested waits are fine:
// each is a QEventLoop of its own.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs,
               const std::function<bool()>& abandon = {});

// Runs the event loop for `ms` milliseconds (ending early when `abandon` holds or the
// application terminates).
void WaitFor(int ms, const std::function<bool()>& abandon = {});

// The same to the microsecond, for the keyboard's short pauses: the event loop's own timers
// count whole milliseconds, and a pause of 0.1 ms rounded up to one costs every transfer
// after it almost a millisecond. The event loop runs meanwhile, as in WaitFor.
void WaitForNs(std::int64_t ns, const std::function<bool()>& abandon = {});

}  // namespace z472::device
