// SCAFFOLD (replaced by the performance page's implementation)
#include "pages/performance_page.h"

#include "device/class_device_4172.h"
#include "pages/skin_page.h"
#include "skin/names/performance_names.h"

namespace z472::pages {

PerformancePage::PerformancePage(const PageContext& context, device::TClassDevice4172& keyboard)
    : context_(context), keyboard_(keyboard) {}
PerformancePage::~PerformancePage() = default;
bool PerformancePage::CreateControls() { return true; }
std::unique_ptr<device::DevicePage> PerformancePage::CreateSkin(const std::string& skinFolder,
                                                                int left, int top) {
    SkinPtr skin = z472::CreateSkin(skinFolder, std::string(names::performance::kSkinFile),
                                    context_.form, nullptr,
                                    [this](TSkin*, TSkinButton* b) { OnPerformanceClick(b); },
                                    left, top);
    if (!skin) return nullptr;
    skin_ = skin.get();
    return std::make_unique<SkinPage>(std::move(skin), [this] { skin_ = nullptr; });
}
void PerformancePage::RefreshPerformancePage() {}
void PerformancePage::OnPerformanceClick(TSkinButton*) {}
void PerformancePage::OnShown() {}
void PerformancePage::ApplyLanguage() {}

}  // namespace z472::pages
