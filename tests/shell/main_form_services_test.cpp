// The main form services: full registries, nested disabling with the controls' own states
// restored, the digit filter and the colour-channel repair of number edits, edits laid over
// skin items (missing items, vertical centring, colours), the status target, popup
// menus dropped from skin items, and the colour pickers (channel edits, field and bar).
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "device/main_form_state.h"
#include "ui/main_form_services.h"
#include "shell_test_util.h"
#include "skin/colour_field.h"
#include "skin/skin.h"
#include "skin/skin_popup_menu.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"

namespace z472::ui {
namespace {

using test::TempDir;

// The whole skin picture is filled with kBackground, so the tests expect it wherever a control
// takes the item's fill colour. kMarkedPixel is set at a single pixel, so a background read from
// the picture at that pixel can be told apart from the fill.
constexpr QRgb kBackground = 0xFF1B1E23;
constexpr QRgb kMarkedPixel = 0xFF336699;

using test::WaitFor;

// A main form with a small skin on it: "Field" (a text field with a text rectangle inside
// its frame), "Status" (a caption), "Progress" (a progress bar) and "Menu" (a drop-down),
// its image placed at (5, 7) so that placements must add the image's position.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The picture is 300 x 200, and "Field" has its text origin at (20, 34), so the marked
        // pixel lands at (22, 37). BackgroundFromThePictureAtAPixelOfTheItem asks for offset (2,
        // 3) and must find it there.
        QImage normal(300, 200, QImage::Format_RGB32);
        normal.fill(kBackground);
        normal.setPixel(20 + 2, 34 + 3, kMarkedPixel);  // Field's text origin + (2, 3)
        // A fatal assertion in SetUp ends the fixture before CreateSkin reads a picture that was
        // never written.
        ASSERT_TRUE(normal.save(QString::fromStdString(dir.file("n.bmp")), "BMP"));
        // Each BUTTONPOS line gives an item name, an empty field and then numbers. For "Field" the
        // last four are the text rectangle that the placement tests rely on. For "Menu", 40, 140,
        // 150, 24 give the box (40, 140) to (190, 164) used by the popup cases.
        test::WriteText(dir.file("t.ini"),
                        "[SCREEN]\nNormal=n.bmp\n[BUTTONPOS]\n"
                        "1=Field,,16,30,140,40,20,34,120,32\n"
                        "2=Status,,16,80,200,20\n"
                        "3=Progress,,16,110,200,16\n"
                        "4=Menu,,40,140,150,24\n");
        form.setWindowFlag(Qt::FramelessWindowHint);
        // The image is placed at (5, 7), so every placement must add that offset. Field's text
        // origin (20, 34) ends up at (25, 41) on the form.
        skin = CreateSkin(dir.folder(), "t.ini", &form, nullptr, {}, 5, 7);
        ASSERT_NE(skin, nullptr);
        // At 320 x 220 the form holds the whole image at (5, 7), since 305 <= 320 and 207 <= 220.
        form.resize(320, 220);
        form.move(60, 50);
        // The services are made last, after the skin and state exist. TearDown undoes this in
        // reverse, dropping the services before the skin is freed.
        services = std::make_unique<MainFormServices>(&form, state, hooks());
    }
    void TearDown() override {
        services.reset();
        FreeSkin(skin);
    }

    // Each hook records a fixed string, so the disable tests can compare both which hooks ran and
    // their order. The text hook turns an id into "text <id>", so ShowStatusText(224) can be
    // checked as "text 224".
    MainFormHooks hooks() {
        MainFormHooks h;
        h.programWatch = [this](bool on) { events.push_back(on ? "watch on" : "watch off"); };
        h.trayIconEnabled = [this](bool on) { events.push_back(on ? "tray on" : "tray off"); };
        h.resetAllHover = [this] { events.push_back("hover reset"); };
        h.text = [](int id) { return u"text " + QString::number(id).toStdU16String(); };
        return h;
    }

    // Looks an item up by name in the fixture's skin, so tests can read its Caption, progress
    // values and Enabled flag directly.
    TSkinButton* button(const char* name) { return FindButton(skin.get(), name); }

    TempDir dir;
    QWidget form;
    SkinPtr skin;
    // state is declared before services, so it outlives them. DeviceBusyStateDisablesTheWindowToo
    // depends on this when it checks the state's callback after the services are gone.
    device::MainFormState state;
    std::unique_ptr<MainFormServices> services;
    std::vector<std::string> events;
};

// ---- Registries --------------------------------------------------------------------------

TEST_F(ServicesTest, EveryRegistryHolds256AndRefusesThe257th) {
    // Each Kind has a create that takes a QObject reference, so one loop can drive five typed
    // creators. Each lambda casts to its type, calls the creator and writes the typed pointer
    // back. qobject_cast of a null pointer stays null, and a set pointer comes back unchanged.
    struct Kind {
        const char* name;
        std::function<bool(MainFormServices&, QObject*&)> create;
        std::function<int(const MainFormServices&)> count;
    };
    // Each create call works on a typed reference, as the callers' members are.
    const Kind kinds[] = {
        {"popup menu",
         [](MainFormServices& s, QObject*& o) {
             auto* menu = qobject_cast<QMenu*>(o);
             const bool ok = s.CreatePopup(menu, nullptr);
             o = menu;
             return ok;
         },
         [](const MainFormServices& s) { return s.popupCount(); }},
        {"text edit",
         [](MainFormServices& s, QObject*& o) {
             auto* edit = qobject_cast<QLineEdit*>(o);
             const bool ok = s.CreateTextEdit(edit, false, nullptr, {}, {}, 0);
             o = edit;
             return ok;
         },
         [](const MainFormServices& s) { return s.textEditCount(); }},
        {"centred edit",
         [](MainFormServices& s, QObject*& o) {
             auto* edit = qobject_cast<QLineEdit*>(o);
             const bool ok = s.CreateCentredEdit(edit, false, nullptr, {}, {}, 3);
             o = edit;
             return ok;
         },
         [](const MainFormServices& s) { return s.centredEditCount(); }},
        {"number edit",
         [](MainFormServices& s, QObject*& o) {
             // A number edit is counted by centredEditCount, so this kind checks that number edits
             // fill the centred-edit registry.
             auto* edit = qobject_cast<QLineEdit*>(o);
             const bool ok = s.CreateNumberEdit(edit, false, nullptr, {}, 3);
             o = edit;
             return ok;
         },
         [](const MainFormServices& s) { return s.centredEditCount(); }},
        {"timer",
         [](MainFormServices& s, QObject*& o) {
             auto* timer = qobject_cast<QTimer*>(o);
             const bool ok = s.CreateTimer(timer, 100, nullptr, {}, false);
             o = timer;
             return ok;
         },
         [](const MainFormServices& s) { return s.timerCount(); }},
    };
    // Each kind gets its own owner, state and services, built without hooks, so every count starts
    // at zero.
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget owner;
        device::MainFormState s;
        MainFormServices fresh(&owner, s);
        // Every round makes one control and then calls the creator again on the same pointer. The
        // repeat must neither replace the control nor use up a slot, or the count would not come
        // out at exactly kRegistryCapacity.
        for (int i = 0; i < MainFormServices::kRegistryCapacity; ++i) {
            QObject* created = nullptr;
            ASSERT_TRUE(kind.create(fresh, created)) << i;
            ASSERT_NE(created, nullptr);
            EXPECT_EQ(created->parent(), &owner);  // the main form owns it without an owner
            // A reference already set: nothing happens, and the call succeeds.
            QObject* same = created;
            EXPECT_TRUE(kind.create(fresh, same));
            EXPECT_EQ(same, created);
        }
        EXPECT_EQ(kind.count(fresh), MainFormServices::kRegistryCapacity);
        QObject* extra = nullptr;
        // Once the registry is full, the creator returns false, leaves the reference null and does
        // not change the count.
        EXPECT_FALSE(kind.create(fresh, extra));
        EXPECT_EQ(extra, nullptr);
        EXPECT_EQ(kind.count(fresh), MainFormServices::kRegistryCapacity);
    }
}

TEST_F(ServicesTest, CreatedControlsReachTheirHandlers) {
    QWidget owner(&form);
    QLineEdit* edit = nullptr;
    std::vector<QString> changes;
    // The arguments are: read-only on, parent owner, no key handler, a change handler, and a
    // maximum length of 5. The edit comes out hidden, frameless and without a context menu.
    ASSERT_TRUE(services->CreateTextEdit(
        edit, true, &owner, {}, [&](QLineEdit* e) { changes.push_back(e->text()); }, 5));
    EXPECT_EQ(edit->parentWidget(), &owner);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(edit->hasFrame());
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->maxLength(), 5);
    EXPECT_EQ(edit->contextMenuPolicy(), Qt::PreventContextMenu);
    // Setting the text from code already reaches the change handler, once, with the new text.
    edit->setText("abc");
    EXPECT_EQ(changes, (std::vector<QString>{"abc"}));

    QLineEdit* centred = nullptr;
    ASSERT_TRUE(services->CreateCentredEdit(centred, false, nullptr, {}, {}, 0));
    EXPECT_EQ(centred->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // A limit of 0 leaves QLineEdit's default maximum length in place.
    EXPECT_EQ(centred->maxLength(), QLineEdit().maxLength());  // 0: the edit's own limit

    QTimer* timer = nullptr;
    int ticks = 0;
    // The timer is created with a 5 ms interval and started at once. The handler gets the timer
    // itself and stops it on its second tick, so WaitFor can poll until exactly two ticks have
    // run.
    ASSERT_TRUE(services->CreateTimer(
        timer, 5, nullptr,
        [&](QTimer* t) {
            EXPECT_EQ(t, timer);
            if (++ticks == 2) t->stop();
        },
        true));
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(WaitFor([&] { return ticks == 2; }));
    QTimer* idle = nullptr;
    // A timer created without starting still keeps its interval, ready for a later start.
    ASSERT_TRUE(services->CreateTimer(idle, 5, nullptr, {}, false));
    EXPECT_FALSE(idle->isActive());
    EXPECT_EQ(idle->interval(), 5);
}

// ---- Edits: typing and the colour-channel repair -----------------------------------------

TEST_F(ServicesTest, NumberEditTakesDigitsAndControlCharactersOnly) {
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(services->CreateNumberEdit(edit, false, nullptr, {}, 5));
    // Placing the edit shows it, as on the form, before key events are sent to it.
    services->PlaceControl(QRect(0, 0, 80, 20), edit, false, kNoColour, kNoColour);
    // Of "1a2-3 .", only the digits 1, 2 and 3 get through; the letter, minus sign, space and dot
    // are all dropped.
    QTest::keyClicks(edit, "1a2-3 .");
    EXPECT_EQ(edit->text(), "123");
    QTest::keyClick(edit, Qt::Key_Backspace);  // a control character gets through
    EXPECT_EQ(edit->text(), "12");
    // Pasted text obeys the same rule.
    QApplication::clipboard()->setText("x7");
    // The paste of "x7" is refused whole: the text stays "12" rather than becoming "127".
    edit->paste();
    EXPECT_EQ(edit->text(), "12");
}

TEST_F(ServicesTest, ColourChannelEditRepairsItsTextOnce) {
    struct Case {
        const char* given;
        const char* shown;
    };
    // Values above 255 are pulled down to 255, and negative, non-numeric or empty text becomes
    // "0". Even a twenty-digit number ends as "255".
    const Case cases[] = {
        {"300", "255"}, {"256", "255"}, {"255", "255"},
        {"12", "12"},   {"0", "0"},     {"-5", "0"},
        {"abc", "0"},   {"", "0"},      {"99999999999999999999", "255"},
    };
    QLineEdit* channel = nullptr;
    std::vector<QString> seen;
    ASSERT_TRUE(services->CreateNumberEdit(
        channel, false, nullptr, [&](QLineEdit* e) { seen.push_back(e->text()); }, 3, true));
    QLineEdit* plain = nullptr;
    ASSERT_TRUE(services->CreateNumberEdit(plain, false, nullptr, {}, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Resetting to "7" first makes each case's setText a real change, so the handler fires. A
        // case whose text equals the reset value would change nothing, which is why the check
        // below skips it.
        channel->setText("7");
        // seen is cleared after the reset, so only the calls caused by the case's own text are
        // counted.
        seen.clear();
        channel->setText(c.given);
        EXPECT_EQ(channel->text(), c.shown);
        if (std::string(c.given) != "7") {
            // The handler runs once, after the repair, and sees the repaired text.
            EXPECT_EQ(seen, (std::vector<QString>{c.shown}));
        }
    }
    // Without the colour clamp a number edit keeps what it is given.
    plain->setText("300");
    EXPECT_EQ(plain->text(), "300");
}

TEST_F(ServicesTest, KeyPressHandlerSeesEveryCharacterAndMayChangeIt) {
    QLineEdit* edit = nullptr;
    std::vector<int> keys;
    // The key handler gets each typed character by reference. Setting it to a null QChar drops the
    // key, and setting another character types that one instead.
    ASSERT_TRUE(services->CreateTextEdit(
        edit, false, nullptr,
        [&](QLineEdit*, QChar& key) {
            keys.push_back(key.unicode());
            if (key == QLatin1Char('x')) key = QChar();           // discarded
            if (key == QLatin1Char('a')) key = QLatin1Char('b');  // replaced
            if (key == QLatin1Char('\r')) key = QChar();          // Enter swallowed
        },
        {}, 0));
    services->PlaceControl(QRect(0, 0, 80, 20), edit, false, kNoColour, kNoColour);
    QTest::keyClicks(edit, "axc");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "bc");
    // keys records every character as it was before the handler changed it, including the dropped
    // 'x' and the Enter key as '\r'.
    EXPECT_EQ(keys, (std::vector<int>{'a', 'x', 'c', '\r'}));
}

// ---- Placement over skin items -----------------------------------------------------------

TEST_F(ServicesTest, EditOverMissingItemIsHidden) {
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(services->CreateTextEdit(edit, false, nullptr, {}, {}, 0));
    edit->show();
    // PlaceControlOnItem returns false for an item the skin does not have and hides the control.
    // The same happens below for a null skin and for the pixel variant.
    EXPECT_FALSE(services->PlaceControlOnItem(skin.get(), "No Such Item", edit, false, kNoColour,
                                              kNoColour));
    EXPECT_TRUE(edit->isHidden());
    edit->show();
    EXPECT_FALSE(services->PlaceControlOnItem(nullptr, "Field", edit, false, kNoColour, kNoColour));
    EXPECT_TRUE(edit->isHidden());
    EXPECT_FALSE(
        services->PlaceControlOnItemAtPixel(skin.get(), "No Such Item", edit, 0, 0, false));
    EXPECT_TRUE(edit->isHidden());
}

TEST_F(ServicesTest, EditOverItemIsCentredOnItsTextHeight) {
    // The colour 0x00C0C0 is in the skin's 0x00BBGGRR order, so the edit must show it as RGB (C0,
    // C0, 00).
    SetLabel(skin.get(), "Field", "", 0, 12, 0x00C0C0, fsBold, false, false, false);
    QLineEdit* edit = nullptr;
    ASSERT_TRUE(services->CreateCentredEdit(edit, false, nullptr, {}, {}, 3));
    ASSERT_TRUE(
        services->PlaceControlOnItem(skin.get(), "Field", edit, false, 0x0000FF, kNoColour));
    // The item's font size and style in the main form's face.
    EXPECT_EQ(edit->font().family(), form.font().family());
    EXPECT_EQ(edit->font().pixelSize(), 16);  // 12 points at 96 pixels per inch
    EXPECT_TRUE(edit->font().bold());
    // Text rectangle (20, 34, 120 x 32) on the image at (5, 7); one line high, centred.
    const int h = QFontMetrics(edit->font()).height();
    ASSERT_LT(h, 32);
    // The edit is one text line high and centred in the 32-pixel rectangle using integer division.
    // For example, with h = 20 the edit sits at y = 41 + 6 = 47, 120 wide, starting at x = 25.
    EXPECT_EQ(edit->geometry(), QRect(25, 41 + (32 - h) / 2, 120, h));
    EXPECT_TRUE(edit->isVisibleTo(&form));
    // A line edit takes the item's normal colour even when given another; the background
    // is the item's fill colour; the item no longer takes clicks.
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0x00));
    EXPECT_EQ(edit->palette().color(QPalette::Base).rgb(), kBackground);
    // Once a control is laid over it, the item is disabled.
    EXPECT_FALSE(button("Field")->Enabled);

    // Other controls fill the whole text rectangle and take the colours they are given.
    QListWidget list(&form);
    ASSERT_TRUE(
        services->PlaceControlOnItem(skin.get(), "Field", &list, false, 0x0000FF, 0x00FF00));
    EXPECT_EQ(list.geometry(), QRect(25, 41, 120, 32));
    EXPECT_EQ(list.palette().color(QPalette::Text), QColor(0xFF, 0, 0));
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(0, 0xFF, 0));
}

TEST_F(ServicesTest, BackgroundFromThePictureAtAPixelOfTheItem) {
    QListWidget list(&form);
    // Offset (2, 3) from Field's text origin is picture pixel (22, 37), the one SetUp marked.
    ASSERT_TRUE(services->PlaceControlOnItemAtPixel(skin.get(), "Field", &list, 2, 3, false));
    EXPECT_EQ(list.palette().color(QPalette::Base).rgb(), kMarkedPixel);
    // A pixel outside the picture leaves the item's fill colour.
    ASSERT_TRUE(services->PlaceControlOnItemAtPixel(skin.get(), "Field", &list, 5000, 5000, false));
    EXPECT_EQ(list.palette().color(QPalette::Base).rgb(), kBackground);
}

TEST_F(ServicesTest, HideEditControlsHidesEditsButNotOtherWindowsOrInnerParts) {
    QWidget panel(&form);
    auto* edit = new QLineEdit(&panel);
    auto* list = new QListWidget(&form);
    auto* label = new QLabel("caption", &form);
    auto* spin = new QSpinBox(&form);
    auto* marked = new QWidget(&form);
    // A widget carrying kColourControlProperty counts as an edit control for hiding, even though
    // it is a plain QWidget.
    marked->setProperty(kColourControlProperty, true);
    QDialog dialog(&form);
    auto* dialogEdit = new QLineEdit(&dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, list, label, spin, marked, dialogEdit})
        w->show();
    // The widgets were shown explicitly, so isHidden reports only what HideEditControls did, even
    // though the form itself is not shown. The edit sits inside a panel, which shows that nested
    // controls are reached too.
    HideEditControls(&form);
    EXPECT_TRUE(edit->isHidden());
    EXPECT_TRUE(list->isHidden());
    EXPECT_TRUE(marked->isHidden());
    EXPECT_FALSE(label->isHidden());
    EXPECT_FALSE(spin->isHidden());
    EXPECT_FALSE(spin->findChild<QLineEdit*>()->isHidden());  // the spin box still works
    EXPECT_FALSE(dialogEdit->isHidden());                     // another window's edit
}

// ---- Disabling the window ----------------------------------------------------------------

TEST_F(ServicesTest, NestedDisablesAndTheRestoreOfEveryControlsOwnState) {
    auto* enabledEdit = new QLineEdit(&form);
    auto* disabledButton = new QWidget(&form);
    disabledButton->setEnabled(false);
    auto* panel = new QWidget(&form);
    auto* nestedDisabled = new QLineEdit(panel);
    nestedDisabled->setEnabled(false);
    auto* nestedEnabled = new QLineEdit(panel);
    QDialog dialog(&form);  // another window: not the main form's control

    // The first disable turns off the program watch and the tray icon, resets hover, and sets the
    // wait cursor both application-wide and on the form.
    services->SetUiEnabled(false);
    EXPECT_FALSE(services->UiEnabled());
    EXPECT_EQ(events, (std::vector<std::string>{"watch off", "tray off", "hover reset"}));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    // Disables nest like a counter. A second disable only raises the depth, so a matching number
    // of enables is needed before anything is restored.
    services->SetUiEnabled(false);  // nested: nothing more happens
    EXPECT_EQ(events.size(), 3u);

    // The first enable ends only the inner disable.
    services->SetUiEnabled(true);
    EXPECT_FALSE(services->UiEnabled());
    EXPECT_EQ(events.size(), 3u);
    // While disabled, every control on the form is off, including ones that were already disabled,
    // the panel's children and the skin's image control. The separate dialog window is left alone.
    for (QWidget* w : std::initializer_list<QWidget*>{
             enabledEdit, disabledButton, panel, nestedDisabled, nestedEnabled, skin->ImageControl})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(dialog.isEnabled());

    // A control made while the window is disabled keeps its state.
    auto* lateEdit = new QLineEdit(&form);
    lateEdit->setEnabled(false);

    services->SetUiEnabled(true);
    EXPECT_TRUE(services->UiEnabled());
    // The last enable runs the hooks in this order: tray on, hover reset, then watch on. Each
    // control gets back the state it had before the first disable, so the button and the nested
    // edit that were disabled stay disabled.
    EXPECT_EQ(events, (std::vector<std::string>{"watch off", "tray off", "hover reset", "tray on",
                                                "hover reset", "watch on"}));
    EXPECT_TRUE(enabledEdit->isEnabled());
    EXPECT_FALSE(disabledButton->isEnabled());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_FALSE(nestedDisabled->isEnabled());
    EXPECT_TRUE(nestedEnabled->isEnabled());
    EXPECT_TRUE(skin->ImageControl->isEnabled());
    EXPECT_FALSE(lateEdit->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);

    // An enable without a disable changes nothing.
    services->SetUiEnabled(true);
    EXPECT_EQ(events.size(), 6u);
}

TEST_F(ServicesTest, DeviceBusyStateDisablesTheWindowToo) {
    // The device layer disables through the shared state, not through the services.
    auto* edit = new QLineEdit(&form);
    // The state's own SetUiEnabled reaches the form through the callback that the services
    // installed on the state.
    state.SetUiEnabled(false);
    EXPECT_FALSE(edit->isEnabled());
    state.SetUiEnabled(true);
    EXPECT_TRUE(edit->isEnabled());
    // Gone services leave the state's callback as it was before them.
    services.reset();
    // The fixture's state started with no callback, so once the services are destroyed the
    // callback must be empty again.
    EXPECT_FALSE(static_cast<bool>(state.onUiEnabledChanged));
}

// ---- Status target -----------------------------------------------------------------------

TEST_F(ServicesTest, StatusGoesToTheTargetOnly) {
    // Sets up "Progress" as a progress bar, starting at value 0.
    MakeProgress(skin.get(), "Progress", 0, 100, 0, 80, true, false);
    // With no target set, status text and progress calls are dropped without touching any item.
    services->ShowStatus(u"nowhere");  // no target yet
    services->SetStatusProgress(10);
    EXPECT_EQ(button("Status")->Caption, "");
    EXPECT_EQ(button("Progress")->ProgressValue, 0);

    services->SetStatusTarget(skin.get(), "Status", "Progress");
    services->ShowStatus(u"Data written in ...");
    EXPECT_EQ(button("Status")->Caption, "Data written in ...");
    services->ShowStatusText(224);
    EXPECT_EQ(button("Status")->Caption, "text 224");
    // The arguments are the lower bound, the upper bound and the starting position, so the bar
    // runs to 934 and starts at 10.
    services->SetStatusProgressRange(0, 934, 10);
    EXPECT_EQ(button("Progress")->ProgressMax, 934);
    EXPECT_EQ(button("Progress")->ProgressValue, 10);
    services->SetStatusProgress(500);
    EXPECT_EQ(button("Progress")->ProgressValue, 500);
    // Filling sets the value to the range's maximum, here 934.
    services->FillStatusProgress();
    EXPECT_EQ(button("Progress")->ProgressValue, 934);

    // After the target is cleared, later calls are dropped again, and the items keep the last
    // caption and value they were given.
    services->ClearStatusTarget();
    services->ShowStatus(u"after");
    services->SetStatusProgress(1);
    EXPECT_EQ(button("Status")->Caption, "text 224");
    EXPECT_EQ(button("Progress")->ProgressValue, 934);
}

// ---- Popup menus -------------------------------------------------------------------------

class PopupTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The form is shown and the test waits until it is visible, so the popup has a shown
        // window to open from.
        form.show();
        ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
        // The menu gets three items tagged 0, 1 and 2, with a separator before the third; the
        // separator gets no tag.
        ASSERT_TRUE(services->CreatePopup(menu, nullptr));
        services->AddMenuItem(menu, "PROFILE1", 0);
        services->AddMenuItem(menu, "PROFILE2", 1);
        menu->addSeparator();
        services->AddMenuItem(menu, "PROFILE3", 2);
    }

    // While the next popup is open: note where and how it is, then choose the item with
    // the given caption with the keyboard (or close the menu when there is none).
    void whileOpen(const QString& choose) {
        // singleShot(0) runs only once an event loop spins, which here means inside ShowPopupMenu
        // while the menu is open. For that reason whileOpen must always be called just before
        // ShowPopupMenu.
        QTimer::singleShot(0, [this, choose] {
            // Whatever fails below, the menu must not stay open and hang the test.
            struct CloseLeftOpen {
                QMenu* menu;
                ~CloseLeftOpen() {
                    if (menu->isVisible()) menu->close();
                }
            } closer{menu};
            ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
            auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_EQ(open, menu);
            openAt = open->pos();
            openWidth = open->width();
            // The height of the first item is taken, so the unskinned case can compare it with
            // kPopupItemHeight.
            itemHeight = open->actionGeometry(open->actions().first()).height();
            popupFlag = IsPopupMenuOpen();
            for (QAction* a : open->actions()) {
                if (!choose.isEmpty() && a->text() == choose) {
                    open->setActiveAction(a);
                    // Return on the active action chooses it, as a user would. The loop then
                    // returns so that the close below does not run.
                    QTest::keyClick(open, Qt::Key_Return);
                    return;
                }
            }
            open->close();
        });
    }

    QMenu* menu = nullptr;
    QPoint openAt;
    int openWidth = 0;
    int itemHeight = 0;
    bool popupFlag = false;
};

TEST_F(PopupTest, OpensUnderOrRightOfTheItemAndHandsTheChoiceOver) {
    struct Case {
        int placement;
        QPoint inImage;  // Menu is (40, 140) to (190, 164), exclusive
        bool skinned;    // the popup skin draws and measures the menu
    };
    const Case cases[] = {
        {kPopupBelow, QPoint(41, 164), false},
        {kPopupRight, QPoint(191, 140), false},
        {kPopupBelow, QPoint(41, 164), true},
    };
    // Every case reuses the same menu. This is why the checks after each case confirm that nothing
    // from the last popup, such as its minimum width or its open flag, stays behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.placement << " skinned " << c.skinned);
        if (c.skinned) {
            // The skinned case turns on skin drawing for popups. From then on, the skin measures
            // the menu and the height check below is skipped.
            ASSERT_TRUE(SetupSkinPopupMenus(0x808080, 0x323232, 0xC0C0C0, 0x646464, 0x808080,
                                            0x0000FF, 0xFFFFFF, 0x808080, 100, "", "", 100, ""));
        }
        // PrepareMenuItems returns true when it measured the items itself, and false when the
        // popup skin draws and measures them.
        EXPECT_EQ(services->PrepareMenuItems(menu, {}, true), !c.skinned);
        std::vector<std::pair<QString, int>> chosen;
        bool openDuringHandler = true;
        whileOpen("PROFILE3");
        services->ShowPopupMenu(menu, skin.get(), "Menu", c.placement, [&](QAction* item, int tag) {
            chosen.emplace_back(item->text(), tag);
            openDuringHandler = IsPopupMenuOpen();
        });
        // Skin popups are shut down after every case, including the unskinned ones, so the next
        // case starts unskinned.
        ShutdownSkinPopupMenus();
        // Below, the menu opens at (41, 164), one past the box's left edge on its exclusive
        // bottom. To the right, it opens at (191, 140), one past the exclusive right edge. Both
        // points are mapped from the image control to the screen.
        EXPECT_EQ(openAt, skin->ImageControl->mapToGlobal(c.inImage));
        EXPECT_GE(openWidth, 150);  // never narrower than the item
        if (!c.skinned) {
            EXPECT_EQ(itemHeight, MainFormServices::kPopupItemHeight);
        }
        EXPECT_TRUE(popupFlag);
        // Choosing PROFILE3 passes its action and its tag 2 to the handler; the separator does not
        // shift the tag.
        EXPECT_EQ(chosen, (std::vector<std::pair<QString, int>>{{"PROFILE3", 2}}));
        EXPECT_FALSE(openDuringHandler);  // the handler runs once the menu has closed
        EXPECT_FALSE(IsPopupMenuOpen());
        EXPECT_EQ(menu->minimumWidth(), 0);  // the item's width held for that popup only
    }
    // Closing without a choice calls nothing.
    int calls = 0;
    whileOpen("");
    services->ShowPopupMenu(menu, skin.get(), "Menu", kPopupBelow, [&](QAction*, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST_F(PopupTest, WithoutTheItemTheMenuOpensAtThePointer) {
    // There is no "No Such Item" box to drop the menu from, so the menu opens where the pointer
    // was just put.
    QCursor::setPos(QPoint(120, 90));
    std::vector<int> tags;
    whileOpen("PROFILE1");
    services->ShowPopupMenu(menu, skin.get(), "No Such Item", kPopupBelow,
                            [&](QAction*, int tag) { tags.push_back(tag); });
    EXPECT_EQ(openAt, QCursor::pos());
    EXPECT_EQ(tags, (std::vector<int>{0}));
}

TEST_F(PopupTest, PreparedItemsCallOnceAlsoWhenPreparedAgain) {
    QMenu* sub = menu->addMenu("More");
    services->AddMenuItem(sub, "Deep", 7);
    std::vector<int> tags;
    auto record = [&](QAction*, int tag) { tags.push_back(tag); };
    // The sub-menu's item is prepared through its parent menu, and preparing twice must not
    // connect the handler twice. Otherwise each trigger would record its tag twice, and tags would
    // come out as 7, 7, 0, 0.
    EXPECT_TRUE(services->PrepareMenuItems(menu, record, true));  // measured here
    EXPECT_TRUE(services->PrepareMenuItems(menu, record, true));
    sub->actions().first()->trigger();
    menu->actions().first()->trigger();
    EXPECT_EQ(tags, (std::vector<int>{7, 0}));
    // Prepared without a handler, the items do nothing any more.
    services->PrepareMenuItems(menu, {}, false);
    sub->actions().first()->trigger();
    EXPECT_EQ(tags.size(), 2u);
}

// ---- Colour pickers ----------------------------------------------------------------------

class ColourPickerTest : public ServicesTest {
protected:
    // Creates a picker that records every colour reported to the handler and every text the
    // channel-edit handler sees.
    bool create(ColourPicker*& picker, QWidget* owner) {
        return services->CreateColourPicker(
            picker, [this](QColor c) { colours.push_back(c); }, owner,
            [this](QLineEdit* e) { edits.push_back(e->text()); });
    }
    // A left click through the window system at a pixel of a control on the form.
    void click(QWidget* control, QPoint at) {
        // The click goes through the form's window handle, as a real one would, rather than
        // straight to the control. The point is mapped into form coordinates for the local
        // position and onto the screen for the global one.
        const QPoint local = control->mapTo(&form, at);
        const QPoint global = form.mapToGlobal(local);
        // The press carries LeftButton in both the button state and the changed button; the
        // release has no buttons held. Each event gets a newer timestamp than the last.
        qt_handleMouseEvent(form.windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, ++timestamp);
        qt_handleMouseEvent(form.windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, ++timestamp);
    }
    // Lists the field, the bar and the three channel edits in a fixed order, for loops that must
    // touch every part of a picker.
    std::vector<QWidget*> controls(const ColourPicker& p) {
        return {p.field, p.bar, p.red, p.green, p.blue};
    }

    std::vector<QColor> colours;
    std::vector<QString> edits;
    int timestamp = 5000;
};

TEST_F(ColourPickerTest, IsMadeHiddenOnceWithThreeChannelEditsOverAFieldAndItsBar) {
    QWidget panel(&form);
    ColourPicker* picker = nullptr;
    ASSERT_TRUE(create(picker, &panel));
    ASSERT_NE(picker, nullptr);
    // All five parts are made under the given owner, start hidden, and count as edit-like
    // controls, which is what lets HideEditControls reach them.
    for (QWidget* control : controls(*picker)) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), &panel);
        EXPECT_TRUE(control->isHidden());
        EXPECT_TRUE(IsEditLikeControl(control));
    }
    for (QLineEdit* channel : {picker->red, picker->green, picker->blue}) {
        EXPECT_EQ(channel->maxLength(), 3);
        EXPECT_FALSE(channel->isReadOnly());
        EXPECT_EQ(channel->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    for (QWidget* control :
         {static_cast<QWidget*>(picker->field), static_cast<QWidget*>(picker->bar)}) {
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(control->palette().color(QPalette::Window), QColor(Qt::black));
    }
    // The field and the bar each hold the other, so a move in one can update the other.
    EXPECT_EQ(picker->bar->Field(), picker->field);
    EXPECT_EQ(picker->field->Bar(), picker->bar);
    // The channel edits are the picker's own, not centred edits.
    EXPECT_EQ(services->centredEditCount(), 0);

    // Already made: left alone.
    ColourPicker* same = picker;
    // A picker that already exists is left as it is, even when a different owner is passed, and
    // the call still succeeds.
    EXPECT_TRUE(create(same, nullptr));
    EXPECT_EQ(same, picker);
    EXPECT_EQ(services->colourPickerCount(), 1);

    // Without an owner the main form owns it.
    ColourPicker* second = nullptr;
    ASSERT_TRUE(create(second, nullptr));
    EXPECT_NE(second, picker);
    EXPECT_EQ(second->field->parentWidget(), &form);
    EXPECT_EQ(services->colourPickerCount(), 2);
}

TEST_F(ColourPickerTest, RegistryHolds256AndRefusesThe257th) {
    std::vector<ColourPicker*> made;
    for (int i = 0; i < MainFormServices::kRegistryCapacity; ++i) {
        ColourPicker* picker = nullptr;
        ASSERT_TRUE(create(picker, nullptr)) << i;
        made.push_back(picker);
    }
    ColourPicker* extra = nullptr;
    EXPECT_FALSE(create(extra, nullptr));
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(services->colourPickerCount(), MainFormServices::kRegistryCapacity);
    // The last picker's edits are as much repaired as the first one's.
    for (ColourPicker* picker : {made.front(), made.back()}) {
        picker->blue->setText("300");
        EXPECT_EQ(picker->blue->text(), "255");
    }
}

TEST_F(ColourPickerTest, ChannelEditsRepairTheirTextBeforeTheHandlerSeesIt) {
    ColourPicker* picker = nullptr;
    ASSERT_TRUE(create(picker, nullptr));
    services->PlaceControl(QRect(10, 10, 40, 20), picker->red, false, kNoColour, kNoColour);
    // The letter is filtered out, leaving "30".
    QTest::keyClicks(picker->red, "3x0");
    EXPECT_EQ(picker->red->text(), "30");
    edits.clear();
    // Typing a third 0 makes "300", which is clamped to "255" before the handler sees it, so the
    // handler never gets "300".
    QTest::keyClick(picker->red, Qt::Key_0);
    EXPECT_EQ(picker->red->text(), "255");
    EXPECT_EQ(edits, (std::vector<QString>{"255"}));  // once, with the repaired text

    picker->red->selectAll();  // an emptied edit would show "0"
    // The first key replaces the selection, so the edit never passes through empty text. The limit
    // of three characters then drops the "4".
    QTest::keyClicks(picker->red, "1234");
    EXPECT_EQ(picker->red->text(), "123");  // three digits at most

    struct Case {
        const char* given;
        const char* shown;
    };
    for (const Case& c : {Case{"-5", "0"}, Case{"abc", "0"}, Case{"256", "255"}, Case{"7", "7"}}) {
        SCOPED_TRACE(c.given);
        edits.clear();
        picker->green->setText(c.given);
        EXPECT_EQ(picker->green->text(), c.shown);
        EXPECT_EQ(edits, (std::vector<QString>{c.shown}));
    }
    // Channel edits and setText calls report nothing to the colour handler.
    EXPECT_TRUE(colours.empty());  // an edit is not a colour move
}

TEST_F(ColourPickerTest, ReportsTheUsersMovesOnly) {
    ColourPicker* picker = nullptr;
    ASSERT_TRUE(create(picker, nullptr));
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
    // The field is 104 x 166 and the bar 22 x 166. Being taller than wide, the bar is laid out
    // vertically.
    services->PlaceControl(QRect(20, 20, 104, 166), picker->field, false, kNoColour, kNoColour);
    services->PlaceControl(QRect(130, 20, 22, 166), picker->bar, false, kNoColour, kNoColour);

    picker->SetColour(QColor(255, 85, 0));
    EXPECT_EQ(picker->Colour(), QColor(255, 85, 0));
    // Colours set from code are not reported as moves. The grey (40, 40, 40) leaves the bar at
    // value 40.
    picker->SetColour(QColor(40, 40, 40));
    EXPECT_EQ(picker->Colour(), QColor(40, 40, 40));
    EXPECT_TRUE(colours.empty());

    // The top-left corner of the field: red at full saturation, at the bar's value.
    click(picker->field, QPoint(0, 0));
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0], QColor(40, 0, 0));
    // The top of the bar's track: full value.
    click(picker->bar, QPoint(5, picker->bar->TrackRect().top()));
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[1], QColor(255, 0, 0));
    EXPECT_EQ(picker->Colour(), QColor(255, 0, 0));
}

TEST_F(ColourPickerTest, PlacementLaysTheBarAlongItsLongerSide) {
    ColourPicker* picker = nullptr;
    ASSERT_TRUE(create(picker, nullptr));
    struct Case {
        QRect rect;
        Qt::Orientation orientation;
    };
    // The bar lies horizontal when its width is at least its height, so 30 x 30 is horizontal and
    // 29 x 30 is vertical.
    for (const Case& c :
         {Case{QRect(0, 0, 22, 166), Qt::Vertical}, Case{QRect(0, 0, 166, 22), Qt::Horizontal},
          Case{QRect(0, 0, 30, 30), Qt::Horizontal}, Case{QRect(0, 0, 29, 30), Qt::Vertical}}) {
        SCOPED_TRACE(c.rect.width());
        services->PlaceControl(c.rect, picker->bar, false, kNoColour, 0x302010);
        EXPECT_EQ(picker->bar->orientation(), c.orientation);
        EXPECT_EQ(picker->bar->IsHorizontal(), c.orientation == Qt::Horizontal);
        EXPECT_EQ(picker->bar->geometry(), c.rect);
        // isVisible holds only while the form is shown, so the check accepts a hidden form and
        // relies on isHidden below.
        EXPECT_TRUE(picker->bar->isVisible() || !form.isVisible());
        EXPECT_FALSE(picker->bar->isHidden());
    }
    // The back colour is the background beside the track (skin colours are 0x00BBGGRR).
    EXPECT_EQ(picker->bar->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
}

TEST_F(ColourPickerTest, HideEditControlsHidesTheWholePicker) {
    ColourPicker* picker = nullptr;
    ASSERT_TRUE(create(picker, nullptr));
    int x = 0;
    for (QWidget* control : controls(*picker)) {
        // The five parts are placed 40 pixels apart at x = 0, 40, 80, 120 and 160. Placing shows
        // each one, so the hide afterwards is seen to act.
        services->PlaceControl(QRect(x, 0, 30, 30), control, false, kNoColour, kNoColour);
        EXPECT_FALSE(control->isHidden());
        x += 40;
    }
    HideEditControls(&form);
    for (QWidget* control : controls(*picker)) EXPECT_TRUE(control->isHidden());
}

TEST_F(ColourPickerTest, AFreedOwnerLeavesNoDanglingControls) {
    auto* panel = new QWidget(&form);
    ColourPicker* picker = nullptr;
    ASSERT_TRUE(create(picker, panel));
    picker->SetColour(QColor(1, 2, 3));
    // Deleting the owner deletes the five parts with it. The test expects the picker's pointers to
    // them to read null afterwards.
    delete panel;
    for (QWidget* control : controls(*picker)) EXPECT_EQ(control, nullptr);
    // With no parts left, setting a colour does nothing, and Colour returns an invalid QColor.
    picker->SetColour(QColor(4, 5, 6));  // nothing to move, and no crash
    EXPECT_FALSE(picker->Colour().isValid());
}

}  // namespace
}  // namespace z472::ui
