/*
 * Implements the device layer's page interface for the keyboard by forwarding each call to one of
 * three owned page objects: performance, backlight (which holds the keyboard picture) and
 * assignment. The indices 0 to 2 fix both the slot each page's skin fills in the array and the
 * branch OnPageShown takes.
 */
#include "pages/keyboard_pages.h"

#include "device/class_device_4172.h"
#include "pages/assignment_page.h"
#include "pages/backlight_page.h"
#include "pages/performance_page.h"
#include "skin/ui_helpers.h"

namespace z472::pages {

namespace {
constexpr int kPerformancePage = 0;
constexpr int kBacklightPage = 1;
constexpr int kAssignmentPage = 2;
}  // namespace

// The pages get the member context_, not the moved-from parameter. context_ is declared before
// them, so their references stay valid for this object's life.
KeyboardPages::KeyboardPages(PageContext context, device::TClassDevice4172& keyboard)
    : context_(std::move(context)),
      keyboard_(keyboard),
      performance_(std::make_unique<PerformancePage>(context_, keyboard)),
      backlight_(std::make_unique<BacklightPage>(context_, keyboard)),
      assignment_(std::make_unique<AssignmentPage>(context_, keyboard)) {}

KeyboardPages::~KeyboardPages() {
    // The device may outlive this object: it must not call into freed pages.
    if (&keyboard_.Pages() == this) keyboard_.SetPages(nullptr);
    // The freed skins run their callbacks into the pages. The body runs before the members are
    // destroyed, so the pages still exist here.
    for (auto& page : keyboard_.PageSkins) page.reset();
}

bool KeyboardPages::CreatePages(const std::string& skinFolder, device::PageHost*, int left,
                                int top, device::PageSkinArray& pages) {
    if (!context_.form || !context_.services) return false;
    // If this fails, the earlier skins stay in the array untouched.
    if (!performance_->CreateControls() || !backlight_->CreateControls()) return false;
    // Old skins are freed first because their callbacks null the pages' skin pointers. Replacing
    // them after CreateSkin would wipe the new pointers.
    for (auto& page : pages) page.reset();
    pages[kPerformancePage] = performance_->CreateSkin(skinFolder, left, top);
    pages[kBacklightPage] = backlight_->CreateSkin(skinFolder, left, top);
    pages[kAssignmentPage] = assignment_->CreateSkin(skinFolder, left, top);
    // On a partial failure, the skins that did load remain in the array.
    return pages[kPerformancePage] && pages[kBacklightPage] && pages[kAssignmentPage];
}

void KeyboardPages::RefreshPerformancePage() {
    performance_->RefreshPerformancePage();
}

void KeyboardPages::RefreshBacklightPage() {
    backlight_->RefreshBacklightPage();
}

void KeyboardPages::RefreshAssignmentPage() {
    assignment_->RefreshGameMode();
}

bool KeyboardPages::HasKeyboardPicture() const {
    return backlight_->Picture() != nullptr;
}

void KeyboardPages::PresentLiveColours() {
    backlight_->PresentLiveColours();
}

void KeyboardPages::ClearKeySelection() {
    backlight_->ClearKeySelection();
}

bool KeyboardPages::KeyboardPictureVisible() const {
    // A callback left unset counts as true.
    return (!context_.keyboardShown || context_.keyboardShown()) &&
           (!context_.windowInFront || context_.windowInFront());
}

bool KeyboardPages::LivePollingAllowed() const {
    // The keyboard is not read while the user is busy with the window: a menu open, a click
    // being handled or the left button held (a drag, a slider).
    return KeyboardPictureVisible() && !IsPopupMenuOpen() && !IsInClickHandler() &&
           !IsKeyDown(Qt::LeftButton);
}

// Every index passes through unchanged.
int KeyboardPages::FilterPageIndex(int index) {
    return index;
}

void KeyboardPages::OnPageShown(int index) {
    // Runs for every index, unknown ones included.
    backlight_->BringPictureToFront();
    switch (index) {
    case kPerformancePage:
        performance_->OnShown();
        backlight_->SetKeysEditable(false);
        break;
    case kBacklightPage:
        backlight_->RefreshBacklightPage();
        break;
    case kAssignmentPage:
        backlight_->SetKeysEditable(false);
        break;
    default:
        break;
    }
}

void KeyboardPages::ApplyLanguage() {
    performance_->ApplyLanguage();
    backlight_->ApplyLanguage();
    assignment_->ApplyLanguage();
}

}  // namespace z472::pages
