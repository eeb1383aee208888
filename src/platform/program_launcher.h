// The keyboard's launch key: opening the path of a launch slot of the active profile.
//
// The path comes from a profile file, which may have been made anywhere, so it is treated as
// outside input and never reaches a shell:
// - an executable (a regular file the user may execute) is started directly, with no
//   arguments, in its own folder (programs, games in particular, often load their files
//   relative to the working folder, and a launcher on the desktop starts them there too);
// - any other existing file or folder is handed to the desktop's default handler,
//   `xdg-open`, as its single argument;
// - anything else is refused with the reason: a path that does not exist, a relative path
//   (there is no sensible folder to resolve it against), and a Windows path from a profile
//   made on Windows, which is not translated or guessed at.
// Spaces, quotes, `;`, `$()`, backticks, `&&` and line breaks in the path reach the program
// literally.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace z472 {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Opens `path` as described above. True once the program (or the default handler) has
    // started; false with the reason when the path is refused or nothing could be started.
    [[nodiscard]] virtual bool launch(std::u16string_view path, std::string* why) = 0;
};

// What launching a path means, decided before anything starts.
struct LaunchPlan {
    enum class Kind { kRefuse, kExecute, kOpenWithDefaultHandler };
    Kind kind = Kind::kRefuse;
    std::string program;                 // UTF-8: the executable, or the default handler's name
    std::vector<std::string> arguments;  // none for an executable, the path for the handler
    std::string workingFolder;           // the executable's folder; empty for the handler
    std::string why;                     // the reason of a refusal
};

// `opener` is the default handler's program ("xdg-open").
LaunchPlan PlanLaunch(std::u16string_view path, const std::string& opener = "xdg-open");

// Starts the plan's program detached (it outlives this program) with QProcess, no shell.
class DesktopProgramLauncher final : public ProgramLauncher {
public:
    [[nodiscard]] bool launch(std::u16string_view path, std::string* why) override;
};

std::unique_ptr<ProgramLauncher> CreateProgramLauncher();

}  // namespace z472
