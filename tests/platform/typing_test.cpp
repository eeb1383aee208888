// The send-string key: texts typed with XTest into the focused window of another program
// (the typing client on a private X server) arrive exactly, whatever characters they hold,
// and the keyboard mapping is as it was afterwards.
#include <string>

#include <gtest/gtest.h>
#include <QtGlobal>

#include "core/utf16.h"
#include "platform/text_typer.h"
#include "platform_test_util.h"
// Xlib comes with it: after every Qt header.
#include "host_test_util.h"

namespace z472::test {
namespace {

TEST(TextTyperTest, TextsArriveExactlyAndTheMappingIsRestored) {
    // A session started without a UTF-8 locale must still type non-ASCII text.
    ScopedEnv cLocale("LC_ALL", "C");
    TypingDesktop desktop;
    std::string why;
    ASSERT_TRUE(desktop.start(&why)) << why;
    const auto mappingBefore = desktop.keyboardMapping();

    XdoTextTyper::Options options;
    options.display = desktop.displayName();
    XdoTextTyper typer(options);
    int finished = 0;
    QObject::connect(&typer, &XdoTextTyper::finished, [&] { ++finished; });

    struct Case {
        const char* what;
        std::u16string text;
        std::string arrives;  // UTF-8
    };
    const Case cases[] = {
        {"ASCII", u"abc", "abc"},
        {"non-ASCII", u"\u00FC\u20AC\u4E2D", "\u00FC\u20AC\u4E2D"},
        // Shifted keys, keys the US layout lacks, a surrogate pair, Windows line ends, tab.
        {"mixed", u"A~!\"' \u00DF\u0142\u2192\U0001F600\r\nx\ty",
         "A~!\"' \u00DF\u0142\u2192\U0001F600\nx\ty"},
        {"controls and lone surrogates type nothing",
         std::u16string{u'<', char16_t(0xD800), u'\u0007', u'>'}, "<>"},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(typer.typeText(c.text, &why)) << why;
        expected += c.arrives;
        EXPECT_TRUE(WaitUntil([&] { return desktop.received() == expected; }, 30000))
            << "received \"" << desktop.received() << "\"";
        EXPECT_TRUE(WaitUntil([&] { return !typer.busy(); }));
    }
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(desktop.keyboardMapping(), mappingBefore);
}

TEST(TextTyperTest, ATextAskedForWhileAnotherIsTypedFollowsIt) {
    TypingDesktop desktop;
    std::string why;
    ASSERT_TRUE(desktop.start(&why)) << why;
    XdoTextTyper::Options options;
    options.display = desktop.displayName();
    XdoTextTyper typer(options);

    ASSERT_TRUE(typer.typeText(u"first \u00E9", &why));
    EXPECT_TRUE(typer.busy());  // typed from the event loop, not inside the call
    ASSERT_TRUE(typer.typeText(u" second \u00E8", &why));
    EXPECT_TRUE(WaitUntil([&] { return desktop.received() == "first \u00E9 second \u00E8"; }))
        << desktop.received();
}

// Counts the warnings a piece of code prints.
class WarningCounter {
public:
    WarningCounter() {
        count_ = 0;
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
                if (type == QtWarningMsg) ++count_;
            });
    }
    ~WarningCounter() { qInstallMessageHandler(previous_); }
    int count() const { return count_; }

private:
    static inline int count_ = 0;
    QtMessageHandler previous_;
};

TEST(TextTyperTest, WithoutADisplayNothingIsTypedAndTheUserIsToldOnce) {
    ScopedEnv noDisplay("DISPLAY", nullptr);
    const auto typer = CreateTextTyper();
    WarningCounter warnings;
    for (int i = 0; i < 3; ++i) {
        std::string why;
        EXPECT_FALSE(typer->typeText(u"abc", &why));
        EXPECT_NE(why.find("X11 display"), std::string::npos) << why;
        EXPECT_FALSE(typer->busy());
    }
    EXPECT_EQ(warnings.count(), 1);
}

TEST(TextTyperTest, ADisplayThatCannotBeOpenedDropsTheTextAndSaysSo) {
    XdoTextTyper::Options options;
    options.display = ":4999";  // no server there
    XdoTextTyper typer(options);
    WarningCounter warnings;
    int finished = 0;
    QObject::connect(&typer, &XdoTextTyper::finished, [&] { ++finished; });
    std::string why;
    ASSERT_TRUE(typer.typeText(u"abc", &why));
    EXPECT_TRUE(WaitUntil([&] { return finished == 1; }));
    EXPECT_FALSE(typer.busy());
    EXPECT_EQ(warnings.count(), 1);
}

}  // namespace
}  // namespace z472::test
