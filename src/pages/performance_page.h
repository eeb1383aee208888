// The performance page (Z472/skin_performance.ini): key rollover, the key repeat delay and
// speed of the shown profile, and an edit for trying the repeat.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pages/page_context.h"
#include "skin/skin.h"

class QLineEdit;
class QString;

namespace z472::device {
class DevicePage;
class TClassDevice4172;
}  // namespace z472::device

namespace z472 {
struct ProfileRecord;
}

namespace z472::pages {

class PerformancePage {
public:
    PerformancePage(const PageContext& context, device::TClassDevice4172& keyboard);
    ~PerformancePage();

    // The controls the page keeps for its life (the repeat test edit); false when the main
    // form services cannot create them.
    bool CreateControls();
    // Loads the page skin at (left, top) on the form and sets it up; null when the skin
    // cannot be loaded. The device owns the returned page; the page forgets its skin when
    // the device frees it.
    std::unique_ptr<device::DevicePage> CreateSkin(const std::string& skinFolder, int left,
                                                   int top);
    TSkin* Skin() const { return skin_; }

    void RefreshPerformancePage();
    void OnPerformanceClick(TSkinButton* button);
    // The page came to the front: the test edit is cleared and laid over its area.
    void OnShown();
    void ApplyLanguage();
    QLineEdit* TestEdit() const { return testEdit_; }

private:
    void SetUpSkin();
    void SetCaption(std::string_view name, const QString& text, int size, bool bold,
                    SkinColour colour, int align);
    // The delay and speed captions with the shown profile's values.
    void RefreshRepeatCaptions();
    // The shown profile's record.
    ProfileRecord* Shown() const;

    const PageContext& context_;
    device::TClassDevice4172& keyboard_;
    TSkin* skin_ = nullptr;
    QLineEdit* testEdit_ = nullptr;
};

}  // namespace z472::pages
