#include "pages/keyboard_picture.h"

#include <algorithm>
#include <utility>

#include "device/keyboard_layout_tables.h"
#include "skin/names/keyboard_names.h"
#include "skin/skin_draw.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"

namespace z472::pages {

namespace names = z472::names::keyboard;

std::unique_ptr<KeyboardPicture> KeyboardPicture::Create(const std::string& skinFolder,
                                                         QWidget* form, int left, int top,
                                                         KeyClickHandler onClick) {
    std::unique_ptr<KeyboardPicture> picture(new KeyboardPicture);
    picture->skin_ = CreateSkin(
        skinFolder, std::string(names::kSkinFile), form, nullptr,
        [handler = std::move(onClick)](TSkin*, TSkinButton* button) {
            if (handler) handler(button);
        },
        left, top);
    TSkin* skin = picture->skin_.get();
    if (!skin) return nullptr;

    for (int k = 0; k < kKeyCount; ++k) {
        const std::string_view name = names::kKeys[static_cast<std::size_t>(k)];
        MakeTintZone(skin, name, kKeyAlpha);
        // No colour until the keyboard's live colours arrive.
        SetButtonColour(skin, name, kNoColour, kKeyAlpha, false);
        picture->keys_[static_cast<std::size_t>(k)] = FindButton(skin, name);
    }
    // The Enter key's second rectangle is drawn and hit together with KEY_ENTER; on its
    // own it stays hidden and disabled, so neither a click nor the band takes it alone.
    LinkButtons(skin, names::kEnter, names::kEnterExt, false, true, false);
    picture->enterExt_ = FindButton(skin, names::kEnterExt);
    SetButtonEnabled(skin, names::kEnterExt, false);

    for (std::size_t i = 0; i < names::kStateLights.size(); ++i) {
        MakeTintZone(skin, names::kStateLights[i], kStateLightAlpha);
        SetButtonColour(skin, names::kStateLights[i], kNoColour, kStateLightAlpha, false);
        picture->stateLights_[i] = FindButton(skin, names::kStateLights[i]);
    }
    for (std::size_t i = 0; i < names::kSideLights.size(); ++i) {
        MakeTintZone(skin, names::kSideLights[i], kSideLightAlpha);
        SetButtonColour(skin, names::kSideLights[i], kNoColour, kSideLightAlpha, false);
        picture->sideLights_[i] = FindButton(skin, names::kSideLights[i]);
    }
    // The lights are shown by their tint alone (a hidden tint zone is still painted) and are
    // never clicked or selected.
    SetButtonsVisible(skin, names::kHiddenKeys, false);
    SetButtonsVisible(skin, names::kStateLights, false);
    SetButtonsVisible(skin, names::kSideLights, false);
    SetButtonsEnabled(skin, names::kStateLights, false);
    SetButtonsEnabled(skin, names::kSideLights, false);

    // The live colours visit the keys top to bottom, left to right: each changed key's
    // rectangle then joins the region to present at its end, without merging the region.
    for (int k = 0; k < kKeyCount; ++k) picture->paintOrder_[static_cast<std::size_t>(k)] = k;
    auto place = [&](int k) {
        const TSkinButton* b = picture->keys_[static_cast<std::size_t>(k)];
        return b ? std::pair{b->IniRect.top, b->IniRect.left} : std::pair{-1, -1};
    };
    std::stable_sort(picture->paintOrder_.begin(), picture->paintOrder_.end(),
                     [&](int a, int b) { return place(a) < place(b); });

    // A press beside the keys draws a selection band instead of dragging the window.
    skin->SelectionMode = true;
    picture->SetKeysEditable(false);
    Present(skin, true);
    return picture;
}

KeyboardPicture::~KeyboardPicture() {
    FreeSkin(skin_);
}

int KeyboardPicture::KeyIndexOf(const TSkinButton* button) const {
    if (!button) return -1;
    if (button == enterExt_) button = FindButton(skin_.get(), names::kEnter);
    for (int k = 0; k < kKeyCount; ++k)
        if (keys_[static_cast<std::size_t>(k)] == button) return k;
    return -1;
}

TSkinButton* KeyboardPicture::KeyButton(int keyIndex) const {
    return keyIndex >= 0 && keyIndex < kKeyCount ? keys_[static_cast<std::size_t>(keyIndex)]
                                                 : nullptr;
}

void KeyboardPicture::SetKeysEditable(bool editable) {
    TSkin* skin = skin_.get();
    editable_ = editable;
    if (!editable) ClearSelection();
    // A hidden key stays disabled: the band takes every enabled button, shown or not.
    for (TSkinButton* b : keys_) {
        if (!b || b->Enabled == (editable && b->Visible)) continue;
        b->Enabled = editable && b->Visible;
        DrawButton(skin, b);
    }
    skin->SelectionEnabled = editable;
    Present(skin, false);
}

bool KeyboardPicture::IsSelected(int keyIndex) const {
    const TSkinButton* b = KeyButton(keyIndex);
    return b && b->Checked;
}

void KeyboardPicture::SetSelected(int keyIndex, bool selected) {
    TSkinButton* b = KeyButton(keyIndex);
    if (!b || b->Checked == selected) return;
    b->Checked = selected;
    DrawButton(skin_.get(), b);
    Present(skin_.get(), false);
}

std::vector<int> KeyboardPicture::SelectedKeys() const {
    std::vector<int> selected;
    for (int k = 0; k < kKeyCount; ++k)
        if (IsSelected(k)) selected.push_back(k);
    return selected;
}

void KeyboardPicture::ClearSelection() {
    TSkin* skin = skin_.get();
    for (TSkinButton* b : keys_) {
        if (!b || !b->Checked) continue;
        b->Checked = false;
        DrawButton(skin, b);
    }
    Present(skin, false);
}

void KeyboardPicture::PaintLiveColours(const device::KeyboardLayoutTables& layout, int keyAlpha) {
    TSkin* skin = skin_.get();
    const auto& live = layout.liveColours;
    const std::size_t plane = static_cast<std::size_t>(layout.rows() * layout.columns());
    // CapCounts keeps rows x columns x 3 + 53 inside the table; checked again here so a
    // table filled some other way cannot make the picture read past it.
    if (plane * 3 + device::KeyboardLayoutTables::kLiveTrailerBytes > live.size()) return;

    for (const int k : paintOrder_) {
        TSkinButton* b = keys_[static_cast<std::size_t>(k)];
        if (!b) continue;
        const std::uint8_t value = layout.keyMap[static_cast<std::size_t>(k)];
        const bool present = value != 0;
        if (b->Visible != present) {
            // An absent key is neither shown nor lit (a hidden tint zone still shows its
            // tint).
            if (!present) {
                b->Checked = false;
                SetButtonColour(skin, b->Name, kNoColour, keyAlpha, false);
            }
            b->Visible = present;
            b->Enabled = editable_ && present;
            DrawButton(skin, b);
        }
        if (!present) continue;
        const auto code = static_cast<std::uint8_t>(value - 1);
        if (!layout.MatrixCodeValid(code)) continue;
        const std::size_t at =
            static_cast<std::size_t>((code & 7) * layout.columns() + (code >> 3));
        const SkinColour colour = live[at] | static_cast<SkinColour>(live[plane + at]) << 8 |
                                  static_cast<SkinColour>(live[2 * plane + at]) << 16;
        SetZoneColour(skin, b, colour, keyAlpha);
    }

    const std::size_t states = plane * 3;
    for (std::size_t i = 0; i < names::kStateLights.size(); ++i) {
        const bool lit = live[states + i] != 0;
        const SkinColour colour =
            !lit ? 0 : (i == names::kStateLights.size() - 1 ? kBacklightLightLit : kStateLightLit);
        SetZoneColour(skin, stateLights_[i], colour, kStateLightAlpha);
    }
    const std::size_t sides = states + names::kStateLights.size();
    const std::size_t count = names::kSideLights.size();
    for (std::size_t i = 0; i < count; ++i) {
        const SkinColour colour = live[sides + i] |
                                  static_cast<SkinColour>(live[sides + count + i]) << 8 |
                                  static_cast<SkinColour>(live[sides + 2 * count + i]) << 16;
        SetZoneColour(skin, sideLights_[i], colour, kSideLightAlpha);
    }
    Present(skin, false);
}

void KeyboardPicture::BringToFront() {
    BringImageToFront(skin_.get());
}

}  // namespace z472::pages
