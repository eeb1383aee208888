// What the macro window's end-to-end tests share: the program on the emulated keyboard with
// the assignment page in front, an X connection of the test's own for clicks and grabs, and
// the window, the page and the shown profile they look at.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>

#include "core/profile_record.h"
#include "e2e_clicks.h"
#include "e2e_form.h"
#include "e2e_x11.h"
#include "macro/form_setup.h"
#include "pages/assignment_page.h"
#include "pages/keyboard_pages.h"
#include "skin/names/assignment_names.h"
#include "skin/names/main_names.h"

namespace z472::e2e {

// The assignment page's index among the page tabs.
inline constexpr int kAssignmentPage = 2;

class MacroWindowFormTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        if (IsSkipped()) return;
        form_ = Start({"--emulate"});
        ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form_); }));
        x_ = std::make_unique<XSession>();
        ASSERT_TRUE(x_->connected());
        ASSERT_TRUE(WaitUntil([&] { return x_->isViewable(form_->winId()); }));
        ClickOn(*x_, form_->MainSkin(), names::main_window::kPageTabs[kAssignmentPage]);
        ASSERT_TRUE(WaitUntil([&] { return Keyboard(*form_).ActivePage == kAssignmentPage; }));
        ASSERT_NE(Window(), nullptr);
    }

    void TearDown() override {
        x_.reset();
        form_.reset();
        FormTest::TearDown();
    }

    macro::TFormSetup* Window() { return form_->MacroWindow(); }
    pages::AssignmentPage& Page() { return form_->KeyboardPages()->Assignment(); }
    ProfileRecord& Shown() {
        device::TClassDevice4172& k = Keyboard(*form_);
        return *k.Store().Profile(k.ShownProfile);
    }
    QString KeyCaption(int key) {
        return FindButton(Page().Skin(), names::assignment::kMacroButtons[std::size_t(key)])
            ->Caption;
    }
    // The window is up, in front and has the keyboard focus.
    bool WindowUp() {
        macro::TFormSetup* w = Window();
        if (!w || !w->IsRunning() || !w->isVisible() || x_->focusWindow() != w->winId())
            return false;
        // Where the window manager put it is where Qt thinks it is (clicks are aimed from
        // Qt's idea of it).
        const ScreenRect r = x_->rootGeometry(w->winId());
        return r.x == w->geometry().x() && r.y == w->geometry().y();
    }

    std::unique_ptr<shell::TForm1> form_;
    std::unique_ptr<XSession> x_;
};

}  // namespace z472::e2e
