// Without X11 the repeat calls change nothing and say so once.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QString>
#include <QtGlobal>

#include "core/key_repeat.h"
#include "platform/no_key_repeat.h"

namespace z472::test {
namespace {

// Points at the test's own vector only while Capture is installed; outside that window it is null,
// so any warning that arrives then is dropped instead of being written through a dangling pointer.
std::vector<std::string>* g_messages = nullptr;

// Keeps warnings alone, as plain text, so the test can count them; debug and info messages from Qt
// or the code under test never reach the vector.
void Capture(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (g_messages && type == QtWarningMsg) g_messages->push_back(text.toStdString());
}

TEST(NoKeyRepeatTest, DoesNothingAndSaysSoOnce) {
    std::vector<std::string> messages;
    g_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(Capture);

    // The reason given here is the text the single warning must quote later, which is how the test
    // ties the message to this object.
    NoKeyRepeat none("no X11 display (DISPLAY is not set)");
    EXPECT_TRUE(messages.empty()) << "nothing is said before the first use";
    EXPECT_EQ(ApplyRepeatDelay(none, 2, false), RepeatApplyResult::Unreadable);
    EXPECT_EQ(ApplyRepeatSpeed(none, 15, true), RepeatApplyResult::Unreadable);
    EXPECT_EQ(CurrentRepeatDelay(none), std::nullopt);
    EXPECT_FALSE(none.setDelay(1, true));
    EXPECT_FALSE(none.setSpeed(1, false));

    // The previous handler is put back before any assertion, so a failed ASSERT cannot leave
    // Capture installed with g_messages pointing at a vector that is gone.
    qInstallMessageHandler(previous);
    g_messages = nullptr;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("left as they are"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("DISPLAY is not set"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find('\n'), std::string::npos) << "one line";
}

}  // namespace
}  // namespace z472::test
