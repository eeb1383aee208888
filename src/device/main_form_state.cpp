/*
 * Keeps the nested disable count of the window and the end and terminate flags, waking any waits
 * when either flag is raised.
 */
#include "device/main_form_state.h"

#include "device/event_wait.h"

namespace z472::device {

void MainFormState::SetUiEnabled(bool enable) {
    if (enable) {
        if (disableDepth_ == 0) return;  // an enable without a disable changes nothing
        if (--disableDepth_ == 0 && onUiEnabledChanged) onUiEnabledChanged(true);
    } else {
        // Only the first of nested disables reports the change.
        if (disableDepth_++ == 0 && onUiEnabledChanged) onUiEnabledChanged(false);
    }
}

bool MainFormState::IsTerminating() const {
    return terminating_ || ApplicationTerminating();
}

void MainFormState::RequestEnd() {
    endRequested_ = true;
    WakeWaits();
}

void MainFormState::RequestTerminate() {
    terminating_ = true;
    WakeWaits();
}

}  // namespace z472::device
