// The device layer's view of its pages. A device object owns the skins of its pages and
// tells them what changed, but it never touches a widget: the shell and the page code
// implement these interfaces, z472ctl and the tests run without them.
#pragma once

#include <array>
#include <memory>
#include <string>

namespace z472::device {

// The window the pages are built on (the shell's main form), opaque to the device layer.
class PageHost {
public:
    virtual ~PageHost() = default;
};

// One page skin of a device.
class DevicePage {
public:
    virtual ~DevicePage() = default;
    virtual void BringToFront() = 0;
    virtual void ResetHover() = 0;
    virtual void SetFontFace(const std::u16string& fontName, int charset) = 0;
};

inline constexpr int kPageSkinCount = 4;
using PageSkinArray = std::array<std::unique_ptr<DevicePage>, kPageSkinCount>;

// What the keyboard model tells its pages, and asks of them. Every operation has a default
// that suits a device without pages.
class DevicePages {
public:
    virtual ~DevicePages() = default;

    // Builds the page skins on `host` at (left, top) into `pages` (index = page number).
    // False when a page could not be built.
    virtual bool CreatePages(const std::string& skinFolder, PageHost* host, int left, int top,
                             PageSkinArray& pages) {
        (void)skinFolder, (void)host, (void)left, (void)top, (void)pages;
        return true;
    }

    // The shown profile changed: show it again.
    virtual void RefreshPerformancePage() {}
    virtual void RefreshBacklightPage() {}
    virtual void RefreshAssignmentPage() {}

    // The keyboard picture of the backlight page exists; the live colours are read only for
    // it.
    virtual bool HasKeyboardPicture() const { return false; }
    // New live colours were read into the layout tables: paint them.
    virtual void PresentLiveColours() {}
    // Clears the key selection of the keyboard picture.
    virtual void ClearKeySelection() {}
    // The keyboard picture can be seen: the keyboard is the device shown and the window is
    // visible, not minimised and in front. The live colour poll runs only while this holds
    // (its ticks would read nothing otherwise); the window says when it may have changed.
    virtual bool KeyboardPictureVisible() const { return true; }
    // The conditions of a live colour poll that only the window knows: the picture is
    // visible, no popup menu is open, no click handler runs, the left mouse button is up.
    virtual bool LivePollingAllowed() const { return true; }

    // The page operations of the device (page numbers 0 performance, 1 backlight,
    // 2 assignment).
    virtual int FilterPageIndex(int index) { return index; }
    virtual void OnPageShown(int index) { (void)index; }
    virtual void ApplyLanguage() {}
};

}  // namespace z472::device
