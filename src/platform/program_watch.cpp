#include "platform/program_watch.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/process_event_watch.h"
#include "platform/process_scan_watch.h"
#include "platform/x11_program_watch.h"

namespace z472 {

void ProgramWatch::setProgramWatch(bool active, bool remember) {
    if (remember) wanted_ = active;
    if (active) {
        if (wanted_ && !active_) active_ = startWatching();
    } else if (active_) {
        stopWatching();
        active_ = false;
    }
}

void ProgramWatch::reportProcess(pid_t pid) {
    if (pid <= 0 || pid == ::getpid()) return;  // this program's own windows are not news
    const QString path = ProcessExecutablePath(pid);
    if (!path.isEmpty()) emit programStarted(path);
}

QString ProcessExecutablePath(pid_t pid) {
    if (pid <= 0) return {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::array<char, PATH_MAX + 1> buffer{};
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    // The kernel marks an executable unlinked since the start (an upgrade replaced it, say);
    // the program is still the one at that path. A file really named so is left alone.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted)) {
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) target.resize(target.size() - kDeleted.size());
    }
    const QString path = QFile::decodeName(QByteArray::fromStdString(target));
    if (path.size() < 2 || path.size() > kMaxProgramPathUnits) return {};
    return path;
}

namespace {

bool WaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type != nullptr && std::string_view(type) == "wayland") return true;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && wayland[0] != '\0';
}

void AddNote(std::string* notes, const std::string& note) {
    if (notes == nullptr || note.empty()) return;
    if (!notes->empty()) *notes += "; ";
    *notes += note;
}

}  // namespace

std::unique_ptr<ProgramWatch> CreateProgramWatch(const ProgramWatchOptions& options,
                                                 std::string* notes) {
    if (notes) notes->clear();
    if (options.allowX11) {
        if (options.displayName.empty() && WaylandSession()) {
            AddNote(notes,
                    "Wayland session: programs without an X11 window are watched as processes");
        } else {
            std::string why;
            if (auto watch = X11ProgramWatch::Open(options.displayName, options.useXResource, &why))
                return watch;
            AddNote(notes, why);
        }
    }
    if (options.allowProcessEvents) {
        std::string why;
        if (auto watch = ProcessEventWatch::Open(options.processBatchMs, &why)) return watch;
        AddNote(notes, why);
    }
    return std::make_unique<ProcessScanWatch>(options.scanIntervalMs);
}

}  // namespace z472
