// The keyboard picture (Z472/skin_keyboard.ini): one tint zone per key name, lit in the
// keyboard's live colours, plus the five state lights and the sixteen side lights. While
// the custom layout is edited the keys are enabled and can be selected (Ctrl+click, a
// rubber band over the picture); the selection is the key buttons' checked state, which
// the skin's band and the page's clicks both work on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin/names/keyboard_names.h"
#include "skin/skin.h"

class QWidget;

namespace z472::device {
struct KeyboardLayoutTables;
}

namespace z472::pages {

class KeyboardPicture {
public:
    static constexpr int kKeyCount = 126;
    static constexpr int kKeyAlpha = 100;
    static constexpr int kStateLightAlpha = 200;
    static constexpr int kSideLightAlpha = 120;
    // State lights: lit blue, the backlight light lit red, unlit black.
    static constexpr SkinColour kStateLightLit = 0xFF4000;      // RGB 0, 64, 255
    static constexpr SkinColour kBacklightLightLit = 0x0000FF;  // RGB 255, 0, 0

    using KeyClickHandler = std::function<void(TSkinButton* button)>;

    // Loads the picture at (left, top) on `form`; null when the skin cannot be loaded.
    // `onClick` gets every click on the picture: a key, or null after a selection band.
    static std::unique_ptr<KeyboardPicture> Create(const std::string& skinFolder, QWidget* form,
                                                   int left, int top, KeyClickHandler onClick);
    ~KeyboardPicture();
    KeyboardPicture(const KeyboardPicture&) = delete;
    KeyboardPicture& operator=(const KeyboardPicture&) = delete;

    TSkin* Skin() const { return skin_.get(); }

    // The key index (0..125) of a key button (the Enter key's second rectangle counts as
    // the Enter key), or -1 for any other button and for null.
    int KeyIndexOf(const TSkinButton* button) const;
    TSkinButton* KeyButton(int keyIndex) const;

    // Keys enabled (and selectable with the band) or disabled; disabling clears the
    // selection.
    void SetKeysEditable(bool editable);
    bool KeysEditable() const { return editable_; }
    bool IsSelected(int keyIndex) const;
    void SetSelected(int keyIndex, bool selected);
    std::vector<int> SelectedKeys() const;
    void ClearSelection();

    // Paints the live colours of the layout tables: the keys the key map has with
    // `keyAlpha`, the state and side lights; a key the keyboard does not have is hidden
    // and unlit. Only zones whose colour changed are drawn, then the picture is presented
    // once.
    void PaintLiveColours(const device::KeyboardLayoutTables& layout, int keyAlpha);

    void BringToFront();

private:
    KeyboardPicture() = default;

    SkinPtr skin_;
    std::array<TSkinButton*, kKeyCount> keys_{};
    std::array<int, kKeyCount> paintOrder_{};  // key indices by place, top to bottom
    // The lights by their place in the live colour report (null when the skin lacks one).
    std::array<TSkinButton*, names::keyboard::kStateLights.size()> stateLights_{};
    std::array<TSkinButton*, names::keyboard::kSideLights.size()> sideLights_{};
    TSkinButton* enterExt_ = nullptr;
    bool editable_ = false;
};

}  // namespace z472::pages
