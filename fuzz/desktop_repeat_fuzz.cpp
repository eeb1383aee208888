// What the desktop keeps of its keyboard repeat setting, as the program reads it before
// writing its own: the output of "gsettings list-recursively" (GNOME), KDE's kcminputrc, and
// the session's names of its desktop ($XDG_CURRENT_DESKTOP, $DESKTOP_SESSION).
//   - the gsettings keys read back the same from a listing written out of them;
//   - a GNOME desktop is only chosen with a session bus, and the bus changes nothing else;
//   - writing the repeat values into any kcminputrc either refuses with a reason and leaves
//     the file as it was, or leaves a file whose [Keyboard] group holds the values written
//     with key repeat on, and writing the same values again changes nothing.
//
// Input: two bytes choose the delay (ms) and the rate; the rest is the kcminputrc, and also
// the gsettings output and the two names (split at the first NUL).
#include <unistd.h>

#include <QString>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "platform/desktop_repeat_settings.h"

namespace {

using namespace z472;

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string Folder() {
    namespace fs = std::filesystem;
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = base / ("z472-desktop-repeat-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder.string();
}

std::optional<std::string> FileText(const std::string& path) {
    const FileContents file = ReadFileLimited(path, 16u << 20);
    if (file.status != ReadStatus::Ok) return std::nullopt;
    return std::string(file.bytes.begin(), file.bytes.end());
}

std::string TwoDecimals(float value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, 2);
    return std::string(buffer, r.ptr);
}

void CheckGsettings(const QString& output) {
    const QString schema = QStringLiteral("org.gnome.desktop.peripherals.keyboard");
    const auto values = GsettingsSchemaValues(output, schema);
    QString listing;
    for (const auto& [key, value] : values) {
        Check(!key.isEmpty() && !key.contains(QLatin1Char(' ')) && !value.isEmpty());
        listing += schema + QLatin1Char(' ') + key + QLatin1Char(' ') + value + QLatin1Char('\n');
    }
    Check(GsettingsSchemaValues(listing, schema) == values);
}

void CheckDesktop(std::string_view text) {
    const std::size_t nul = text.find('\0');
    const std::string_view current = text.substr(0, nul);
    const std::string_view session =
        nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
    const RepeatDesktop withBus = DetectRepeatDesktop(current, session, true);
    const RepeatDesktop without = DetectRepeatDesktop(current, session, false);
    Check(without != RepeatDesktop::Gnome);
    Check(without == (withBus == RepeatDesktop::Gnome ? RepeatDesktop::None : withBus));
}

void CheckKde(const std::string& path, std::string_view file, int delayMs, float rateCps) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        Check(out.good());
    }
    const std::optional<std::string> before = FileText(path);
    Check(before.has_value());
    std::string why;
    if (!WriteKdeRepeatSettings(path, delayMs, rateCps, &why)) {
        Check(!why.empty() && FileText(path) == before);
        return;
    }
    const auto ini = IniFile::Load(path);
    Check(ini.has_value());
    Check(ini->value("Keyboard", "RepeatDelay") == std::to_string(delayMs));
    Check(ini->value("Keyboard", "RepeatRate") == TwoDecimals(rateCps));
    const auto mode = ini->value("Keyboard", "KeyRepeat");
    Check(!mode || *mode == "repeat" || *mode == "accent");
    const std::optional<std::string> written = FileText(path);
    Check(WriteKdeRepeatSettings(path, delayMs, rateCps, &why));
    Check(FileText(path) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = Folder() + "/kcminputrc";
    if (size < 2) return 0;
    const int delayMs = 100 + data[0] * 4;
    const float rateCps = 2.0f + static_cast<float>(data[1]) / 8.0f;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    CheckGsettings(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    CheckDesktop(text);
    CheckKde(path, text, delayMs, rateCps);
    return 0;
}
