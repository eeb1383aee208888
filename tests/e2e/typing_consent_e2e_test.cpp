// Typing a key's text in a KDE Plasma Wayland session goes through the desktop's
// RemoteDesktop portal (here a fake portal on a private session bus). The first text needs
// the user's consent: the window explains it in its own box first, and the desktop is asked
// only after OK. Cancel asks the desktop nothing, and the status line then says typing is
// off. The box is answered with real clicks (XTest) on the private desktop.
//
// The session bus is the test's own: CTest runs these tests in a process of their own
// (shell_e2e_typing_consent), since a process keeps the first session bus it connected to.
#include <QPointer>
#include <QTimer>
#include <string>

#include "core/key_actions.h"
#include "core/key_templates.h"
#include "core/profile_record.h"
#include "core/typed_text.h"
#include "e2e_form.h"
#include "e2e_x11.h"
#include "emulator/keyboard_emulator.h"
#include "fake_portal.h"
#include "private_bus.h"
#include "skin/skin_image.h"
#include "../support/window_picture.h"
#include "test_util.h"
#include "ui/message_box.h"

namespace z472::e2e {
namespace {

using test::FakePortal;

// Gives key `key` of the shown profile the text `text` to type, as the text editor's OK does.
void AssignString(device::TClassDevice4172& keyboard, int key, std::u16string_view text) {
    ProfileRecord* profile = keyboard.Store().Profile(keyboard.ShownProfile);
    ASSERT_NE(profile, nullptr);
    TextSlot slot(profile->bytes.data() + ProfileRecord::kSendStringsOffset +
                      static_cast<std::size_t>(key) * kTextSlotBytes,
                  kTextSlotBytes);
    MacroRecord record = profile->keyRecord(key);
    ASSERT_TRUE(AssignTextAction(text, key, ActionTemplateByName("AssignString")->action, slot, record));
    profile->setKeyRecord(key, record);
}

// Clicks `item` of the form's message box once the box is up, with the X pointer as a user
// would. It only looks every few milliseconds and never waits itself, so it works whichever
// loop (the box's own or the test's) is running when the box comes up.
class BoxAnswer {
public:
    BoxAnswer(shell::TForm1& form, XSession& x, std::string item) : form_(&form), x_(x), item_(std::move(item)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(10);
    }
    // The box's message when it was answered; empty while it was not.
    const QString& message() const { return message_; }
    bool clicked() const { return clicked_; }

private:
    void look() {
        if (!form_) return;
        ui::TFormHint& box = form_->MessageBoxForm();
        if (!box.isVisible() || !box.Skin() || !box.Image1()) return;
        const TSkinButton* button = FindButton(box.Skin(), item_);
        if (!button) return;
        if (clicked_) return;
        clicked_ = true;
        poll_.stop();
        message_ = CaptionOf(box.Skin(), "Caption Message");
        test::SaveWindowPicture(&box, "typing-consent");
        const SkinRect& r = button->Main.Rect;
        const QPoint at = box.Image1()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        x_.click(at.x(), at.y());
    }
    static QString CaptionOf(TSkin* skin, std::string_view name) {
        const TSkinButton* b = FindButton(skin, name);
        return b ? b->Caption : QString();
    }

    QPointer<shell::TForm1> form_;
    XSession& x_;
    std::string item_;
    QTimer poll_;
    QString message_;
    bool clicked_ = false;
};

class TypingConsentE2eTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        if (IsSkipped()) return;
        // One bus for the whole suite: the process keeps its first session bus connection.
        if (!bus_) {
            bus_ = new test::PrivateBus;
            portal_ = new FakePortal(bus_->connect("portal"));
        }
        ASSERT_FALSE(bus_->address().isEmpty()) << "dbus-daemon did not start";
        portal_->calls.clear();
        portal_->keys.clear();
        portal_->selectOptions.clear();
        env_.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8().constData()));
        env_.push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", "KDE"));
        env_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", "wayland-z472-test"));
        env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", desktopConfig_.folder().c_str()));
    }
    static void TearDownTestSuite() {
        delete portal_;
        portal_ = nullptr;
        delete bus_;
        bus_ = nullptr;
    }

    // Starts the program on a factory-fresh keyboard and saves a text key to it.
    std::unique_ptr<shell::TForm1> StartWithTextKey() {
        auto form = Start({"--emulate"});
        EXPECT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
        EXPECT_EQ(form->Backends().Get(DesktopCapability::Typing).backend, "RemoteDesktop portal")
            << form->Backends().Report();
        AssignString(Keyboard(*form), kKey, u"hi");
        form->ClickItem("Apply");  // "SAVE"
        return form;
    }

    static constexpr int kKey = 2;
    static inline test::PrivateBus* bus_ = nullptr;
    static inline FakePortal* portal_ = nullptr;
    test::TempDir desktopConfig_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(TypingConsentE2eTest, TheWindowExplainsFirstAndTheDesktopIsAskedOnlyAfterOk) {
    XSession x;
    ASSERT_TRUE(x.connected());
    auto form = StartWithTextKey();
    BoxAnswer answer(*form, x, "Ok");
    ASSERT_EQ(form->Emulator()->pressProgrammableKey(kKey), 1);
    const int h = static_cast<int>(u'h'), i = static_cast<int>(u'i');
    ASSERT_TRUE(WaitUntil([&] { return portal_->keys.size() == 4; }))
        << "box answered: " << answer.clicked() << "; portal calls: "
        << portal_->calls.join(',').toStdString() << "; " << form->LastHostActionResult();
    EXPECT_EQ(portal_->keys, (std::vector<std::pair<int, uint>>{{h, 1}, {h, 0}, {i, 1}, {i, 0}}));
    EXPECT_TRUE(answer.message().startsWith(QStringLiteral("To type the texts of your keys")))
        << answer.message().toStdString();
    // The desktop's consent is kept: the next start asks neither the user nor the desktop.
    form.reset();
    FlushEvents();
    portal_->calls.clear();
    portal_->keys.clear();
    auto again = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*again); }));
    ASSERT_EQ(again->Emulator()->pressProgrammableKey(kKey), 1);
    ASSERT_TRUE(WaitUntil([&] { return portal_->keys.size() == 4; }));
    EXPECT_FALSE(again->MessageBoxForm().isVisible());
    EXPECT_TRUE(portal_->selectOptions.contains(QStringLiteral("restore_token")));
}

TEST_F(TypingConsentE2eTest, CancelAsksTheDesktopNothingAndTheStatusLineSaysTypingIsOff) {
    XSession x;
    ASSERT_TRUE(x.connected());
    auto form = StartWithTextKey();
    BoxAnswer answer(*form, x, "Cancel");
    ASSERT_EQ(form->Emulator()->pressProgrammableKey(kKey), 1);
    ASSERT_TRUE(WaitUntil([&] {
        return form->Backends().Get(DesktopCapability::Typing).backend == "none";
    })) << "box answered: " << answer.clicked();
    EXPECT_TRUE(CaptionOf(*form, "Not Support Caption").contains(QStringLiteral("typing: none")))
        << CaptionOf(*form, "Not Support Caption").toStdString();
    ASSERT_TRUE(FakePortal::Drain(QDBusConnection::sessionBus()));
    EXPECT_TRUE(portal_->calls.isEmpty()) << portal_->calls.join(',').toStdString();
    // Nothing more is asked in this run.
    ASSERT_EQ(form->Emulator()->pressProgrammableKey(kKey), 1);
    ASSERT_TRUE(WaitUntil([&] { return form->LastHostActionResult().find("declined") != std::string::npos; }))
        << form->LastHostActionResult();
    EXPECT_FALSE(form->MessageBoxForm().isVisible());
}

}  // namespace
}  // namespace z472::e2e
