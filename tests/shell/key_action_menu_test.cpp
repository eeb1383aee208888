// The key action menu: which items each device is offered, the captions in each language,
// and what reaches the handler when an item is chosen.
#include "ui/key_action_menu.h"

#include <gtest/gtest.h>
#include <QAction>
#include <filesystem>
#include <set>

#include "../core/test_util.h"
#include "core/ui_texts.h"
#include "device/class_device_4172.h"

namespace z472::ui {
namespace {

using device::KeyboardContext;
using device::TClassDevice4172;

// The keyboard model with the mouse-related answers of the test's choosing.
class KeyboardWithCaps : public TClassDevice4172 {
public:
    // The context gets an empty first field and the test's folder; only the four answers below
    // differ from the real keyboard model.
    KeyboardWithCaps(const std::string& configFolder, MenuDeviceCaps caps)
        : TClassDevice4172(KeyboardContext{{}, configFolder}), caps_(caps) {}
    // Each override answers from the stored caps, not from the model, so a test can try any mix of
    // mouse, DPI, report rate and Shift support on one keyboard class.
    bool SupportsMouseActions() const override { return caps_.mouseActions; }
    bool SupportsDpiActions() const override { return caps_.dpiActions; }
    bool SupportsReportRateActions() const override { return caps_.reportRateActions; }
    bool SupportsShiftAction() const override { return caps_.shiftAction; }

private:
    MenuDeviceCaps caps_;
};

// Stands in for the main form's ShowPopupMenu: notes what it was asked and keeps the choice
// callback. Like ShowPopupMenu it dispatches every item, sub-menu headings included, so the
// menu's own rules decide what counts as a choice.
struct FakePopup {
    QMenu* menu = nullptr;
    TSkin* skin = nullptr;
    std::string item;
    int placement = -1;
    // Counted so a test can check the menu asked for exactly one popup per show.
    int calls = 0;
    // Kept so a test can feed triggered actions back through the menu's own choice logic, the way
    // the real popup would.
    std::function<void(QAction*)> onChoice;

    // The returned function captures this, so the FakePopup must outlive every call made through
    // it; it only records and never shows anything.
    PopupMenuFunction Function() {
        return [this](QMenu* m, TSkin* s, const std::string& i, int p,
                      const std::function<void(QAction*)>& choice) {
            menu = m;
            skin = s;
            item = i;
            placement = p;
            ++calls;
            onChoice = choice;
        };
    }
};

// Names of the visible actions directly in `menu`, in display order.
std::vector<std::string> VisibleNames(const QMenu* menu) {
    std::vector<std::string> names;
    // Only direct children are listed; the contents of a sub-menu are not entered.
    for (const QAction* action : menu->actions()) {
        if (action->isVisible()) names.push_back(action->objectName().toStdString());
    }
    return names;
}

// Names of every visible item a user can reach (headings and leaves, any depth).
std::set<std::string> ReachableNames(const QMenu* menu) {
    std::set<std::string> names;
    for (const QAction* action : menu->actions()) {
        // A hidden action is skipped together with its whole sub-menu, so an item that is visible
        // under a hidden heading counts as unreachable.
        if (!action->isVisible()) continue;
        names.insert(action->objectName().toStdString());
        if (action->menu() != nullptr) {
            for (const std::string& n : ReachableNames(action->menu())) names.insert(n);
        }
    }
    return names;
}

// Yields an empty list when the heading is missing or has no sub-menu, so a wrong name fails the
// comparison instead of crashing.
std::vector<std::string> VisibleUnder(const KeyActionPopupMenu& menu, std::string_view heading) {
    QAction* action = menu.FindAction(heading);
    return action != nullptr && action->menu() != nullptr ? VisibleNames(action->menu())
                                                          : std::vector<std::string>{};
}

TEST(KeyActionMenu, TheKeyboardIsOfferedNoMouseItems) {
    test::TempDir config;
    TClassDevice4172 keyboard(KeyboardContext{{}, config.folder()});
    KeyActionPopupMenu menu;
    FakePopup popup;
    // Parent nullptr, key index 0 and no handler: only the visibility that showing applies is
    // checked here.
    ASSERT_TRUE(menu.ShowKeyActionMenu(nullptr, "KEY_P1", 0, &keyboard, {}, popup.Function()));

    EXPECT_EQ(
        VisibleNames(&menu),
        (std::vector<std::string>{"MacroManagement", "AssignLaunch", "AssignString", "MultiMedia",
                                  "Window", "Editor", "KeyboardRepeat", "HotKey", "KeyDisabled"}));
    EXPECT_EQ(VisibleUnder(menu, "MultiMedia"),
              (std::vector<std::string>{"MediaCenter", "PreviousTrack", "NextTrack", "PlayPause",
                                        "Stop", "Mute", "VolInc", "VolDec"}));
    EXPECT_EQ(VisibleUnder(menu, "Window"),
              (std::vector<std::string>{"Calculator", "Email", "Favorites", "WebForward",
                                        "WebBackward", "WebStop", "MyComputer", "WebRefresh",
                                        "ACHome", "WebSearch", "Desktop"}));
    EXPECT_EQ(VisibleUnder(menu, "Editor"),
              (std::vector<std::string>{"Cut", "Copy", "Paste", "Cancel", "SelectAll", "Search",
                                        "New", "Save", "Open"}));
}

TEST(KeyActionMenu, MouseItemsFollowTheDevice) {
    test::TempDir config;
    const std::vector<std::string> mouseButtons = {
        "MouseBtnLeft", "MouseBtnRight",    "MouseBtnMid", "MouseBtn4B",
        "MouseBtn5F",   "MouseBtnLDBClick", "FireButton",  "MouseBtnRepeat"};
    struct Case {
        const char* what;
        MenuDeviceCaps caps;
        bool mouse, dpi, reportRate, shift;
    };
    // The caps fields run mouse, DPI, report rate, Shift, matching the expected columns in the
    // first three cases; the last case shows that without mouse support the other three caps show
    // nothing.
    const std::vector<Case> cases = {
        {"mouse without DPI", {true, false, false, false}, true, false, false, false},
        {"mouse with everything", {true, true, true, true}, true, true, true, true},
        {"mouse with report rate only", {true, false, true, false}, true, false, true, false},
        {"no mouse: the rest counts for nothing",
         {false, true, true, true},
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardWithCaps device(config.folder(), c.caps);
        KeyActionPopupMenu menu;
        FakePopup popup;
        // Mouse buttons may sit under headings, so all depths are searched rather than the top
        // level only.
        ASSERT_TRUE(menu.ShowKeyActionMenu(nullptr, "KEY_P1", 1, &device, {}, popup.Function()));
        const std::set<std::string> shown = ReachableNames(&menu);
        for (const std::string& name : mouseButtons) {
            EXPECT_EQ(shown.count(name), c.mouse ? 1u : 0u) << name;
        }
        EXPECT_EQ(shown.count("Dpi"), c.dpi ? 1u : 0u);
        EXPECT_EQ(shown.count("DpiCycle"), c.dpi ? 1u : 0u);
        EXPECT_EQ(shown.count("ReportRate"), c.reportRate ? 1u : 0u);
        EXPECT_EQ(shown.count("ReportRateInc"), c.reportRate ? 1u : 0u);
        EXPECT_EQ(shown.count("Shift"), c.shift ? 1u : 0u);
        EXPECT_EQ(shown.count("KeyDisabled"), 1u);  // the rest stays
    }
}

TEST(KeyActionMenu, ItemsHiddenByDesignAreNeverOffered) {
    const std::vector<std::string> hidden = {
        "Macro",    "MacroSelect", "Profile",    "ProfileCycle", "Execute",  "CloseWindow",
        "Max",      "Min",         "Repeat",     "Print",        "ScrollUp", "ScrollDown",
        "TiltLeft", "TiltRight",   "WindowsKey", "OpenDriver"};
    KeyActionPopupMenu menu;
    // All 16 combinations: bit 0 is mouse, bit 1 DPI, bit 2 report rate, bit 3 Shift; for example
    // bits = 5 turns on mouse and report rate.
    for (int bits = 0; bits < 16; ++bits) {
        const MenuDeviceCaps caps{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0,
                                  (bits & 8) != 0};
        // The same menu is reused across combinations, so an item shown by an earlier combination
        // would still be visible here if this call did not hide it again.
        menu.ApplyDeviceVisibility(caps);
        const std::set<std::string> shown = ReachableNames(&menu);
        for (const std::string& name : hidden) {
            ASSERT_NE(menu.FindAction(name), nullptr) << name;  // present, as designed
            EXPECT_EQ(shown.count(name), 0u) << name << " caps " << bits;
            // Hidden items are also refused as choices, so even a triggered hidden action cannot
            // reach a handler.
            EXPECT_FALSE(menu.ChoiceOf(menu.FindAction(name)).has_value()) << name;
        }
    }
}

TEST(KeyActionMenu, CaptionsFollowApplyTextsInEachLanguage) {
    KeyActionPopupMenu menu;
    struct Case {
        int language;
        QString multimedia, buttonOff, undo;
    };
    const std::vector<Case> cases = {
        {kLanguageEnglish, "Multimedia", "Button off", "Undo"},
        {kLanguageSimplifiedChinese, QStringLiteral("多媒体"), QStringLiteral("禁用按键"), {}},
        {kLanguageTraditionalChinese, QStringLiteral("多媒體"), QStringLiteral("停用按鍵"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The caption provider indexes this list by text id, the same way for every language.
        const auto entries = TextListEntries(c.language);
        menu.ApplyTexts(
            [&](int id) { return std::u16string(entries[static_cast<std::size_t>(id)]); });
        EXPECT_EQ(menu.FindAction("MultiMedia")->text(), c.multimedia);
        // The sub-menu's own action carries the caption too, so the heading reads the same
        // wherever it is drawn.
        EXPECT_EQ(menu.FindAction("MultiMedia")->menu()->menuAction()->text(), c.multimedia);
        EXPECT_EQ(menu.FindAction("KeyDisabled")->text(), c.buttonOff);
        // Only English gives an expected "Undo" caption, showing that the item named Cancel is
        // captioned Undo; the Chinese cases skip this check.
        if (!c.undo.isEmpty()) {
            EXPECT_EQ(menu.FindAction("Cancel")->text(), c.undo);
        }
        // Every item, hidden ones too, has its caption.
        for (const ActionTemplate& t : ActionTemplates()) {
            const KeyMenuItem* item = FindMenuItem(t.name);
            if (item == nullptr) continue;  // the modifier-only templates have no item
            const QAction* action = menu.FindAction(t.name);
            ASSERT_NE(action, nullptr);
            EXPECT_FALSE(action->text().isEmpty()) << std::string(t.name);
        }
    }
}

TEST(KeyActionMenu, CaptionsAreShownLiterally) {
    KeyActionPopupMenu menu;
    menu.ApplyTexts([](int) { return std::u16string(u"Copy & Paste"); });
    // "&&" is how a menu shows one '&' instead of taking it for a mnemonic.
    EXPECT_EQ(menu.FindAction("Copy")->text(), QStringLiteral("Copy && Paste"));
}

TEST(KeyActionMenu, OnlyOfferedLeavesReachTheHandlerWithTheirTemplate) {
    test::TempDir config;
    TClassDevice4172 keyboard(KeyboardContext{{}, config.folder()});
    KeyActionPopupMenu menu;
    FakePopup popup;
    std::vector<KeyActionChoice> chosen;
    ASSERT_TRUE(menu.ShowKeyActionMenu(
        nullptr, "KEY_P3", 2, &keyboard, [&](const KeyActionChoice& c) { chosen.push_back(c); },
        popup.Function()));
    // The tag takes the key index passed in, 2; a refused show leaves it at -1, as the last test
    // checks.
    EXPECT_EQ(menu.tag(), 2);
    EXPECT_EQ(popup.calls, 1);
    EXPECT_EQ(popup.menu, &menu);
    EXPECT_EQ(popup.item, "KEY_P3");
    EXPECT_EQ(popup.placement, 0);  // under the item
    ASSERT_TRUE(popup.onChoice);

    // The popup dispatches every action it is given; connect them all as it would.
    for (QAction* action : menu.findChildren<QAction*>()) {
        QObject::connect(action, &QAction::triggered, [&popup, action] { popup.onChoice(action); });
    }

    menu.FindAction("MultiMedia")->trigger();  // a heading
    menu.FindAction("Window")->trigger();
    menu.FindAction("Print")->trigger();         // hidden by design
    menu.FindAction("MacroSelect")->trigger();   // shown, under a hidden heading
    menu.FindAction("MouseBtnLeft")->trigger();  // not for the keyboard
    // Headings, hidden items, items under hidden headings and items the device lacks all pass
    // through onChoice, and none of them reaches the handler.
    EXPECT_TRUE(chosen.empty());

    struct Case {
        const char* name;
        MenuChoice choice;
    };
    // Each offered leaf names how it is handled; both a media key and "button off" use the copied
    // template.
    const std::vector<Case> leaves = {{"VolInc", MenuChoice::kCopyTemplate},
                                      {"AssignLaunch", MenuChoice::kTextEditor},
                                      {"HotKey", MenuChoice::kMacroWindow},
                                      {"KeyDisabled", MenuChoice::kCopyTemplate}};
    for (const Case& c : leaves) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        QAction* action = menu.FindAction(c.name);
        action->trigger();
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].action, action);
        EXPECT_EQ(chosen[0].item->name, c.name);
        EXPECT_EQ(chosen[0].item->choice, c.choice);
        // The key in the choice is the index given to ShowKeyActionMenu, not the key name.
        EXPECT_EQ(chosen[0].key, 2);
        ASSERT_NE(chosen[0].actionTemplate, nullptr);
        // The template is compared by value with the one looked up by name, so the choice carries
        // that item's own template.
        EXPECT_TRUE(*chosen[0].actionTemplate == ActionTemplateByName(c.name)->action);
        // The tag carries the same template.
        EXPECT_EQ(&KeyActionPopupMenu::TemplateOfTag(action->data())->action,
                  chosen[0].actionTemplate);
    }
}

TEST(KeyActionMenu, TagsCarryTemplatesOnlyOnLeaves) {
    KeyActionPopupMenu menu;
    // Heading data, a plain int and a number the menu never issued all give nullptr; only tags the
    // menu placed on leaves turn back into templates.
    EXPECT_EQ(KeyActionPopupMenu::TemplateOfTag(menu.FindAction("Editor")->data()), nullptr);
    EXPECT_EQ(KeyActionPopupMenu::TemplateOfTag(QVariant(5)), nullptr);
    EXPECT_EQ(KeyActionPopupMenu::TemplateOfTag(QVariant::fromValue(quintptr{0x1234})), nullptr);
    // The two macro items share the macro template, the one new macros start from.
    const ActionTemplate* manager =
        KeyActionPopupMenu::TemplateOfTag(menu.FindAction("MacroManagement")->data());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(KeyActionPopupMenu::TemplateOfTag(menu.FindAction("MacroSelect")->data()), manager);
    // MacroTemplate is the very object both macro tags point to, and it equals the free
    // MacroTemplate() in value.
    EXPECT_EQ(&menu.MacroTemplate(), &manager->action);
    EXPECT_TRUE(menu.MacroTemplate() == z472::MacroTemplate());
}

TEST(KeyActionMenu, NothingIsShownWithoutAPopupFunction) {
    KeyActionPopupMenu menu;
    bool called = false;
    // There is no device and no popup function: the call fails before the tag is set or the
    // handler is called.
    EXPECT_FALSE(menu.ShowKeyActionMenu(nullptr, "KEY_P1", 0, nullptr,
                                        [&](const KeyActionChoice&) { called = true; }, {}));
    EXPECT_EQ(menu.tag(), -1);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace z472::ui
