// The configurator's main form built inside the test process, on the private desktop: the
// options `brimvale-z472 ARGUMENTS` would get, this test's own configuration and runtime
// folders (the single-instance lock and socket go into the latter), the build tree's
// painted skins and tray icons. Plus what the tests read from the form: item captions, the
// keyboard object, the popup menus it opens.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "device/class_device_4172.h"
#include "e2e_desktop.h"
#include "shell/main_form.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "test_util.h"

namespace z472::e2e {

inline QString CaptionOf(shell::TForm1& form, std::string_view name) {
    TSkinButton* b = FindButton(form.MainSkin(), name);
    return b ? b->Caption
             : QStringLiteral("<no item %1>")
                   .arg(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

inline device::TClassDevice4172& Keyboard(shell::TForm1& form) {
    return *form.Registry()->GetKeyboard();
}

// Shown, in front and with the keyboard's data read: what a user sees after the start.
inline bool ShownWithData(shell::TForm1& form) {
    return form.isVisible() && form.isActiveWindow() && Keyboard(form).DataLoaded;
}

// Runs `open` (which pops up a menu and returns when it closes) while `inspect` looks at the
// open menu and returns the item to choose (nullptr: close it without a choice). The
// choice is made with a click on the item, as the user makes it. False when no menu opened.
inline bool ChooseFromPopup(const std::function<void()>& open,
                            const std::function<QAction*(QMenu&)>& inspect) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || seen) return;
        seen = true;
        poll.stop();
        QAction* choice = inspect(*menu);
        if (choice)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(choice).center());
        else
            menu->close();
    });
    // A menu that never opens must not leave the test waiting.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    poll.start();
    guard.start(20000);
    open();
    return seen;
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Z472_REQUIRE_DESKTOP();
        runtimeEnv_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_.file("").c_str());
    }

    void TearDown() override {
        // Whatever the ended forms left for later (sockets, timers) goes now.
        FlushEvents();
    }

    // The options of `brimvale-z472 ARGUMENTS` in this test's folders.
    shell::ShellOptions Options(const std::vector<std::string>& arguments) {
        shell::ShellOptions options = shell::ParseShellOptions(arguments);
        options.configDir = config_.folder();
        options.programFolder = Z472_BUILD_TOP;  // the tray icons are painted there
        options.skinFolder = Z472_BUILT_SKINS;
        return options;
    }

    // Built as main builds it; PostCreateInit still to come.
    template <class Form = shell::TForm1>
    std::unique_ptr<Form> Construct(const shell::ShellOptions& options) {
        auto form = std::make_unique<Form>(options);
        EXPECT_EQ(form->StartResultCode(), shell::TForm1::StartResult::Running)
            << form->StartFailure();
        return form;
    }

    template <class Form = shell::TForm1>
    std::unique_ptr<Form> StartWith(const shell::ShellOptions& options) {
        auto form = Construct<Form>(options);
        form->PostCreateInit();
        return form;
    }

    template <class Form = shell::TForm1>
    std::unique_ptr<Form> Start(const std::vector<std::string>& arguments) {
        return StartWith<Form>(Options(arguments));
    }

    // A file in the folder the program keeps its data in with --emulate.
    std::string EmulatedFile(const std::string& name) const {
        return config_.folder() + "emulated/" + name;
    }

    test::TempDir config_;
    test::TempDir runtime_;
    std::unique_ptr<ScopedEnv> runtimeEnv_;
};

}  // namespace z472::e2e
