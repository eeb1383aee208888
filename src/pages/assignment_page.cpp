// SCAFFOLD (replaced by the performance page's implementation)
#include "pages/assignment_page.h"

#include "device/class_device_4172.h"
#include "pages/skin_page.h"
#include "skin/names/assignment_names.h"

namespace z472::pages {

AssignmentPage::AssignmentPage(const PageContext& context, device::TClassDevice4172& keyboard)
    : context_(context), keyboard_(keyboard) {}
AssignmentPage::~AssignmentPage() = default;
std::unique_ptr<device::DevicePage> AssignmentPage::CreateSkin(const std::string& skinFolder,
                                                                int left, int top) {
    SkinPtr skin = z472::CreateSkin(skinFolder, std::string(names::assignment::kSkinFile),
                                    context_.form, nullptr,
                                    [this](TSkin*, TSkinButton* b) { OnAssignmentClick(b); },
                                    left, top);
    if (!skin) return nullptr;
    skin_ = skin.get();
    return std::make_unique<SkinPage>(std::move(skin), [this] { skin_ = nullptr; });
}
void AssignmentPage::RefreshGameMode() {}
void AssignmentPage::RefreshKeyCaptions() {}
void AssignmentPage::OnAssignmentClick(TSkinButton*) {}
void AssignmentPage::OnGameModeClick(TSkinButton*) {}
bool AssignmentPage::AssignAction(QAction*, int) { return false; }
void AssignmentPage::ApplyLanguage() {}

}  // namespace z472::pages
