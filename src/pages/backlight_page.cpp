// SCAFFOLD (replaced by the backlight page's implementation)
#include "pages/backlight_page.h"

#include "device/class_device_4172.h"
#include "pages/keyboard_picture.h"
#include "pages/skin_page.h"
#include "skin/names/backlight_names.h"

namespace z472::pages {

BacklightPage::BacklightPage(const PageContext& context, device::TClassDevice4172& keyboard)
    : context_(context), keyboard_(keyboard) {}
BacklightPage::~BacklightPage() = default;
bool BacklightPage::CreateControls() { return true; }
std::unique_ptr<device::DevicePage> BacklightPage::CreateSkin(const std::string& skinFolder,
                                                              int left, int top) {
    SkinPtr skin = z472::CreateSkin(skinFolder, std::string(names::backlight::kSkinFile),
                                    context_.form, nullptr,
                                    [this](TSkin*, TSkinButton* b) { OnBacklightClick(b); },
                                    left, top);
    if (!skin) return nullptr;
    skin_ = skin.get();
    return std::make_unique<SkinPage>(std::move(skin), [this] { skin_ = nullptr; });
}
void BacklightPage::RefreshBacklightPage() {}
void BacklightPage::RefreshColourPreview(bool) {}
void BacklightPage::OnBacklightClick(TSkinButton*) {}
void BacklightPage::OnKeyClick(TSkinButton*) {}
void BacklightPage::PresentLiveColours() {}
void BacklightPage::ClearKeySelection() {}
void BacklightPage::SetKeysEditable(bool) {}
void BacklightPage::BringPictureToFront() {}
void BacklightPage::ApplyLanguage() {}

}  // namespace z472::pages
