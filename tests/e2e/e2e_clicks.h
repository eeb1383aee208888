// What the window tests do with a skinned window from outside: click an item where it is on
// the screen (XTest, as a user's mouse), and run steps from a timer so they go on while a menu
// or a modal dialog runs its own event loop.
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {

// The centre of a skin item on the screen, or (-1, -1) when the skin has no such item.
inline QPoint ScreenCentre(TSkin* skin, std::string_view name) {
    const TSkinButton* b = skin ? FindButton(skin, name) : nullptr;
    if (!b || !skin->ImageControl) return {-1, -1};
    const QPoint at((b->Main.Rect.left + b->Main.Rect.right) / 2,
                    (b->Main.Rect.top + b->Main.Rect.bottom) / 2);
    return skin->ImageControl->mapToGlobal(at);
}

inline void ClickOn(XSession& x, TSkin* skin, std::string_view name) {
    const QPoint p = ScreenCentre(skin, name);
    ASSERT_GE(p.x(), 0) << "no item " << name;
    x.click(p.x(), p.y());
}

// Steps that run from a timer: each waits for its condition, then acts once.
class Steps {
public:
    Steps& Then(std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({std::move(ready), std::move(act)});
        return *this;
    }
    void Start() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_].ready()) steps_[next_++].act();
            if (next_ == steps_.size()) timer_.stop();
        });
        timer_.start(10);
    }
    bool Done() const { return next_ == steps_.size(); }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
};

}  // namespace z472::e2e
