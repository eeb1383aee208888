// The backlight page (Z472/skin_backlight.ini): the standard effect or the custom layout,
// the effect and side-light menus, the colour swatches with the colour panel, brightness and
// speed, and the keyboard picture (shown on every page) on which the custom layout is
// painted key by key and the keyboard's live colours are shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pages/page_context.h"
#include "skin/skin.h"

class QColor;
class QLineEdit;
class QMenu;

namespace z472::device {
class DevicePage;
class TClassDevice4172;
}  // namespace z472::device

namespace z472 {
struct ProfileRecord;
struct KeyMatrixLayout;
}  // namespace z472

namespace z472::ui {
struct ColourPicker;
}

namespace z472::pages {

class KeyboardPicture;

class BacklightPage {
public:
    BacklightPage(const PageContext& context, device::TClassDevice4172& keyboard);
    ~BacklightPage();

    // The controls the page keeps for its life: the effect and side-light menus and the
    // colour picker; false when the main form services cannot create them.
    bool CreateControls();
    // Loads the page skin at (left, top) on the form, sets it up and creates the keyboard
    // picture at "Keyboard Pos"; null when the page skin or the picture cannot be loaded.
    std::unique_ptr<device::DevicePage> CreateSkin(const std::string& skinFolder, int left,
                                                   int top);
    TSkin* Skin() const { return skin_; }
    KeyboardPicture* Picture() const { return picture_.get(); }

    void RefreshBacklightPage();
    void RefreshColourPreview(bool updatePanel);
    void OnBacklightClick(TSkinButton* button);
    void OnKeyClick(TSkinButton* button);
    // Colours every selected key with `value` (with toggle, a lit key becomes unlit
    // instead); true when any key was selected. There is one custom layout: `layout` is
    // the settings' layout index and only 0 exists.
    bool ApplyColourToSelection(int layout, int value, bool toggle);
    // The custom colour 0..8 of key index k, and its change (PreviewKeyFlags included).
    int KeyColour(int layout, int keyIndex) const;
    void SetKeyColour(int layout, int keyIndex, int value);
    // Paints the keyboard's last live colours (the layout tables) onto the picture.
    void PresentLiveColours();
    void ClearKeySelection();
    void SetKeysEditable(bool flag);
    // Every page show brings the picture in front of the page skin.
    void BringPictureToFront();
    void ApplyLanguage();

    QMenu* EffectMenu() const { return effectMenu_; }
    QMenu* SideMenu() const { return sideMenu_; }
    ui::ColourPicker* ColourPanel() const { return picker_; }

private:
    // The shown profile (null only before the store has one).
    ProfileRecord* Shown() const;
    std::uint8_t Setting(std::size_t index) const;
    void SetSetting(std::size_t index, std::uint8_t value);
    KeyMatrixLayout KeyLayout() const;
    // The colour choice the page shows: -1 when no colour applies, else 0..8 (in the
    // custom layout the swatch being painted with, else the effect's colour).
    int CurrentColour() const;
    bool CustomMode() const;
    // The backlight page is the page of the device shown in the window.
    bool PageInFront() const;
    void SetUpSkin();
    void SetCaption(std::string_view name, int textId, int size, bool bold);
    void SetCaptionColour(std::string_view name, SkinColour colour);
    void FillMenus();
    void ShowColourControls(bool show);
    void OnPanelColour(const QColor& colour);
    void OnChannelEdit(QLineEdit* edit);
    void ChooseEffect(int tag);
    void ChooseSideEffect(int tag);
    void Preview(int area);

    const PageContext& context_;
    device::TClassDevice4172& keyboard_;
    TSkin* skin_ = nullptr;
    std::unique_ptr<KeyboardPicture> picture_;
    QMenu* effectMenu_ = nullptr;
    QMenu* sideMenu_ = nullptr;
    ui::ColourPicker* picker_ = nullptr;
};

}  // namespace z472::pages
