// The backlight page (Z472/skin_backlight.ini): the standard effect or the custom layout,
// the effect and side-light menus, the colour swatches with the colour panel, brightness and
// speed, and the keyboard picture (shown on every page) on which the custom layout is
// painted key by key and the keyboard's live colours are shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pages/page_context.h"
#include "skin/skin.h"

class QMenu;

namespace z472::device {
class DevicePage;
class TClassDevice4172;
}  // namespace z472::device

namespace z472::shell {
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
    // Paints the keyboard's last live colours (the layout tables) onto the picture.
    void PresentLiveColours();
    void ClearKeySelection();
    void SetKeysEditable(bool flag);
    // Every page show brings the picture in front of the page skin.
    void BringPictureToFront();
    void ApplyLanguage();

    QMenu* EffectMenu() const { return effectMenu_; }
    QMenu* SideMenu() const { return sideMenu_; }
    shell::ColourPicker* ColourPanel() const { return picker_; }

private:
    const PageContext& context_;
    device::TClassDevice4172& keyboard_;
    TSkin* skin_ = nullptr;
    std::unique_ptr<KeyboardPicture> picture_;
    QMenu* effectMenu_ = nullptr;
    QMenu* sideMenu_ = nullptr;
    shell::ColourPicker* picker_ = nullptr;
};

}  // namespace z472::pages
