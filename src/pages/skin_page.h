// One page of a device as the device layer holds it: a skin on the main window. The page
// classes keep a plain pointer to the skin; the device frees its pages (on a rebuild and at
// the end), so the page is told when its skin goes.
#pragma once

#include <functional>

#include "device/device_pages.h"
#include "skin/skin.h"

namespace z472::pages {

class SkinPage : public device::DevicePage {
public:
    SkinPage(SkinPtr skin, std::function<void()> onGone)
        : skin_(std::move(skin)), onGone_(std::move(onGone)) {}
    ~SkinPage() override;

    void BringToFront() override;
    void ResetHover() override;
    void SetFontFace(const std::u16string& fontName, int charset) override;

    TSkin* Skin() const { return skin_.get(); }

private:
    SkinPtr skin_;
    std::function<void()> onGone_;
};

}  // namespace z472::pages
