// The program watch on a real X desktop: a profile linked to a program becomes the shown
// profile and is written to the keyboard when that program opens a window; other programs
// change nothing.
#include <QFileInfo>
#include <algorithm>
#include <string>
#include <vector>

#include "core/profile_record.h"
#include "e2e_form.h"
#include "emulator/keyboard_emulator.h"
#include "platform/program_watch.h"
#include "support/child_process.h"

namespace z472::e2e {
namespace {

class ProgramWatchE2eTest : public FormTest {
protected:
    // Starts a window_tool build; it opens one top-level window and stays.
    void OpenWindowOf(test::ChildProcess& process, const char* program, const std::string& log) {
        std::string why;
        ASSERT_TRUE(process.start({program}, {}, -1, log, &why)) << why;
    }
};

std::vector<std::uint8_t> Block(const ProfileRecord& record, std::size_t offset, std::size_t size) {
    return {record.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            record.bytes.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

std::vector<std::uint8_t> Block(ByteSpan span) {
    return {span.begin(), span.end()};
}

int CountOf(const std::vector<std::uint8_t>& codes, std::uint8_t code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

TEST_F(ProgramWatchE2eTest, ALinkedProgramsWindowShowsItsProfileAndWritesItToTheKeyboard) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    ASSERT_NE(form->Watch(), nullptr);
    ASSERT_EQ(form->Watch()->mode(), ProgramWatchMode::X11Windows);
    ASSERT_TRUE(form->Watch()->isActive());
    device::TClassDevice4172& keyboard = Keyboard(*form);
    emulator::KeyboardEmulator& emulated = *form->Emulator();

    const QString linkedProgram = QFileInfo(Z472_WINDOW_TOOL).canonicalFilePath();
    const QString otherProgram = QFileInfo(Z472_WINDOW_TOOL_B).canonicalFilePath();
    const int shownAtStart = keyboard.ShownProfile;
    const int linked = (shownAtStart + 2) % 5;
    ProfileRecord* profile = keyboard.Store().Profile(linked);
    ASSERT_NE(profile, nullptr);
    // Linked as the profile manager links it (any case: the comparison ignores case), and
    // with a colour the keyboard does not hold, so the write shows in its memory.
    profile->setProgram(linkedProgram.toUpper().toStdU16String());
    const std::uint8_t colour =
        static_cast<std::uint8_t>(emulated.memory().matrixColour(0) % 8 + 1);
    profile->setMatrixColour(0, 0, colour);
    ASSERT_TRUE(keyboard.Store().SaveProfiles(linked));

    QStringList reported;
    QObject::connect(form->Watch(), &ProgramWatch::programStarted,
                     [&](const QString& path) { reported.append(path); });
    emulated.log().clear();

    // Another program's window is seen and changes nothing.
    test::ScratchFolder logs;
    test::ChildProcess other;
    OpenWindowOf(other, Z472_WINDOW_TOOL_B, logs.file("other.log"));
    ASSERT_TRUE(WaitUntil([&] { return reported.contains(otherProgram); }))
        << reported.join(", ").toStdString();
    FlushEvents();
    EXPECT_EQ(keyboard.ShownProfile, shownAtStart);

    // The linked program's window: its profile is shown and written to the keyboard.
    test::ChildProcess first;
    OpenWindowOf(first, Z472_WINDOW_TOOL, logs.file("first.log"));
    ASSERT_TRUE(WaitUntil([&] {
        return keyboard.ShownProfile == linked && emulated.memory().matrixColour(0) == colour;
    })) << reported.join(", ").toStdString();
    EXPECT_EQ(CaptionOf(*form, "Profile Select"), "PROFILE" + QString::number(linked + 1));
    const ProfileRecord& written = *keyboard.Store().Profile(linked);
    EXPECT_EQ(Block(emulated.memory().settingsBlock()),
              Block(written, ProfileRecord::kSettingsOffset, ProfileRecord::kSettingsBlockBytes));
    EXPECT_EQ(Block(emulated.memory().matrixBlock()),
              Block(written, ProfileRecord::kMatrixOffset, ProfileRecord::kMatrixBlockBytes));
    // One write (BeginWrite ... EndWrite): the other program caused none.
    const std::vector<std::uint8_t> commands = emulated.log().commandCodes();
    EXPECT_EQ(CountOf(commands, emulator::kCmdBeginWrite), 1);
    EXPECT_EQ(CountOf(commands, emulator::kCmdEndWrite), 1);

    // The user shows another profile; the program opening a window again switches back.
    keyboard.ShowProfile(shownAtStart);
    form->RefreshProfileSelector();
    emulated.log().clear();
    test::ChildProcess second;
    OpenWindowOf(second, Z472_WINDOW_TOOL, logs.file("second.log"));
    ASSERT_TRUE(WaitUntil([&] {
        return keyboard.ShownProfile == linked &&
               CountOf(emulated.log().commandCodes(), emulator::kCmdEndWrite) == 1;
    }));
    EXPECT_EQ(CaptionOf(*form, "Profile Select"), "PROFILE" + QString::number(linked + 1));
}

}  // namespace
}  // namespace z472::e2e
