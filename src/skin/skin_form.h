// What a skin asks of the window it belongs to, besides the click handler it was created
// with (TSkin::OnClick, which finds the clicked button by its Name). A form widget that
// also derives from TSkinFormEvents is found by the skin through its Form pointer; a form
// that does not simply receives no notifications.
#pragma once

namespace z472 {

struct TSkin;

class TSkinFormEvents {
public:
    virtual ~TSkinFormEvents() = default;

    // The user moved the window by dragging its background. Delivered through the event
    // loop once per move, after the mouse handling has returned (the skin does not wait
    // for it); the form restarts its devices' polling timers, so no poll runs while the
    // drag goes on. The skin may be gone by then, so it is not passed.
    virtual void SkinRestartPolling() = 0;
};

}  // namespace z472
