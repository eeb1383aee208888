/*
 * Turns a launch slot's path into a plan before anything runs, then carries that plan out.
 * PlanLaunch checks the path in a fixed order and yields one of three results: a refusal with its
 * reason, a direct start of an executable in its own folder, or a hand-off to the default opener.
 * DesktopProgramLauncher::launch only acts on the plan: it looks the opener up on the search path
 * and starts the process detached with QProcess, without a shell.
 */
#include "platform/program_launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "core/utf16.h"

namespace z472 {
namespace {

// The path as the user wrote it, for messages.
std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Matches a drive letter such as "C:" (with or without a separator after it) or a UNC share
// beginning with two backslashes.
bool LooksLikeWindowsPath(std::u16string_view path) {
    const bool drive =
        path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    const bool share = path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
    return drive || share;
}

}  // namespace

LaunchPlan PlanLaunch(std::u16string_view path, const std::string& opener) {
    LaunchPlan plan;
    const std::string utf8 = Utf16ToUtf8(path);
    if (path.empty()) {
        plan.why = "no program is set for this key";
        return plan;
    }
    if (path.find(u'\0') != std::u16string_view::npos) {
        plan.why = "the program path " + Quoted(utf8) + " contains a NUL character";
        return plan;
    }
    // This is tested before the absolute-path check, so "C:\Games\x.exe" gets the Windows message
    // rather than the generic one for a relative path.
    if (LooksLikeWindowsPath(path)) {
        plan.why = "the program path " + Quoted(utf8) +
                   " is a Windows path; choose the program again on this computer";
        return plan;
    }
    if (path[0] != u'/') {
        plan.why = "the program path " + Quoted(utf8) + " is not an absolute path";
        return plan;
    }
    // Qt hands file names to the system as UTF-8, as we do here.
    struct stat info {};
    // stat follows symbolic links, so a link whose target is gone is reported as a missing file.
    if (::stat(utf8.c_str(), &info) != 0) {
        plan.why = "the file " + Quoted(utf8) + " does not exist";
        return plan;
    }
    // access checks execute permission for the real user id. A folder, or a regular file without
    // execute permission, falls through to the opener.
    if (S_ISREG(info.st_mode) && ::access(utf8.c_str(), X_OK) == 0) {
        plan.kind = LaunchPlan::Kind::kExecute;
        plan.program = utf8;
        const std::size_t slash = utf8.rfind('/');
        // For "/usr/bin/game" the last slash is at 8, giving "/usr/bin". For "/game" it is at 0,
        // where the substring would be empty, hence "/".
        plan.workingFolder = slash == 0 ? "/" : utf8.substr(0, slash);
        return plan;
    }
    plan.kind = LaunchPlan::Kind::kOpenWithDefaultHandler;
    plan.program = opener;
    plan.arguments = {utf8};
    return plan;
}

bool DesktopProgramLauncher::launch(std::u16string_view path, std::string* why) {
    const LaunchPlan plan = PlanLaunch(path);
    if (plan.kind == LaunchPlan::Kind::kRefuse) {
        if (why) *why = plan.why;
        return false;
    }
    QString program = QString::fromStdString(plan.program);
    if (plan.kind == LaunchPlan::Kind::kOpenWithDefaultHandler) {
        // Found here rather than by QProcess, so a missing handler gets its own message.
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty()) {
            if (why)
                *why = "cannot open " + plan.arguments.front() + ": " + plan.program +
                       " is not installed (package xdg-utils)";
            return false;
        }
    }
    QStringList arguments;
    for (const std::string& a : plan.arguments) arguments << QString::fromStdString(a);

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!plan.workingFolder.empty())
        process.setWorkingDirectory(QString::fromStdString(plan.workingFolder));
    // Standard input comes from the null device, so the started program never reads this process's
    // input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        if (why)
            *why = "cannot start " + plan.program +
                   (plan.arguments.empty() ? "" : " for " + plan.arguments.front()) + ": " +
                   process.errorString().toStdString();
        return false;
    }
    return true;
}

std::unique_ptr<ProgramLauncher> CreateProgramLauncher() {
    return std::make_unique<DesktopProgramLauncher>();
}

}  // namespace z472
