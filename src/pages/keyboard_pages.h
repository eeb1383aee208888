// The keyboard's pages: what the keyboard model tells its pages, dispatched to the
// performance page, the backlight page (with the keyboard picture shown on every page) and
// the assignment page. The main window creates one for the keyboard and installs it with
// TClassDevice4172::SetPages.
#pragma once

#include <memory>
#include <string>

#include "device/device_pages.h"
#include "pages/page_context.h"

namespace z472::device {
class TClassDevice4172;
}

namespace z472::pages {

class AssignmentPage;
class BacklightPage;
class PerformancePage;

class KeyboardPages : public device::DevicePages {
public:
    KeyboardPages(PageContext context, device::TClassDevice4172& keyboard);
    ~KeyboardPages() override;
    KeyboardPages(const KeyboardPages&) = delete;
    KeyboardPages& operator=(const KeyboardPages&) = delete;

    bool CreatePages(const std::string& skinFolder, device::PageHost* host, int left, int top,
                     device::PageSkinArray& pages) override;
    void RefreshPerformancePage() override;
    void RefreshBacklightPage() override;
    void RefreshAssignmentPage() override;
    bool HasKeyboardPicture() const override;
    void PresentLiveColours() override;
    void ClearKeySelection() override;
    bool KeyboardPictureVisible() const override;
    bool LivePollingAllowed() const override;
    int FilterPageIndex(int index) override;
    void OnPageShown(int index) override;
    void ApplyLanguage() override;

    PerformancePage& Performance() { return *performance_; }
    BacklightPage& Backlight() { return *backlight_; }
    AssignmentPage& Assignment() { return *assignment_; }
    const PageContext& Context() const { return context_; }

private:
    PageContext context_;
    device::TClassDevice4172& keyboard_;
    std::unique_ptr<PerformancePage> performance_;
    std::unique_ptr<BacklightPage> backlight_;
    std::unique_ptr<AssignmentPage> assignment_;
};

}  // namespace z472::pages
