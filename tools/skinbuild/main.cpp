// z472-skinbuild: paints the skins at build time.
//
//   z472-skinbuild SOURCE.ini OUTPUT.ini   paints every picture SOURCE.ini names (its
//                                          [SCREEN] pictures and device pictures) beside
//                                          OUTPUT.ini from its [PAINT] recipe, then copies
//                                          the ini file there (last, so a build that stops
//                                          half-way is redone)
//   z472-skinbuild --shared FOLDER         paints the scroll arrows and ScrollBar.bmp
//
// Exit 0 when everything was written, 1 with the reason on stderr otherwise, 2 for a wrong
// command line.
#include <cstdio>
#include <map>
#include <string>

#include <QGuiApplication>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "paint_recipe.h"
#include "picture_file.h"
#include "shared_pictures.h"
#include "skin_painter.h"

namespace {

using namespace z472;
using namespace z472::skinbuild;

int Fail(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "z472-skinbuild: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string SlashPath(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

int BuildShared(const std::string& folder) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const auto& [name, picture] : PaintSharedPictures()) {
        std::string why;
        if (!SavePicture(base + name, picture, &why)) return Fail(base + name, why);
    }
    return 0;
}

int BuildSkin(const std::string& sourcePath, const std::string& outputPath) {
    std::string why;
    const auto ini = IniFile::Load(sourcePath, &why);
    if (!ini) return Fail(sourcePath, why);
    const auto source = ReadSkinSource(*ini, &why);
    if (!source) return Fail(sourcePath, why);

    // Every file is written once: two keys naming one file would leave only the last.
    std::map<std::string, std::string> writer;  // file (lower case) -> what names it
    auto claim = [&](const std::string& file, const std::string& by) -> bool {
        const auto [it, fresh] = writer.emplace(Lower(SlashPath(file)), by);
        if (!fresh) why = by + " and " + it->second + " name the same file " + file;
        return fresh;
    };
    for (const auto& [key, file] : source->pictures) {
        if (!claim(file, "[SCREEN] " + key)) return Fail(sourcePath, why);
        const std::string lower = Lower(file);
        if (key == "Mask" && lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".bmp") != 0)
            return Fail(
                sourcePath,
                "the Mask picture must be a .bmp file (the window shape is read as a bitmap)");
    }
    for (const PaintStep& step : source->recipe.steps)
        if (step.verb == PaintVerb::DevicePicture && !claim(step.args[0], "[PAINT] " + step.key))
            return Fail(sourcePath, why);

    const PaintedSkin painted = PaintSkin(*source);
    const std::string folder = FolderOf(outputPath);
    for (const auto& [key, file] : source->pictures) {
        const QImage* picture = PictureForScreenKey(painted, key);
        if (picture && !SavePicture(folder + SlashPath(file), *picture, &why))
            return Fail(folder + file, why);
    }
    for (const auto& [file, picture] : painted.devicePictures)
        if (!SavePicture(folder + SlashPath(file), picture, &why)) return Fail(folder + file, why);

    // The ini file as written: the engine reads it beside its pictures.
    const FileContents text = ReadFileLimited(sourcePath, IniFile::kMaxFileBytes);
    if (text.status != ReadStatus::Ok) return Fail(sourcePath, text.error);
    if (!SaveFileAtomic(outputPath, ByteSpan(text.bytes.data(), text.bytes.size()), &why))
        return Fail(outputPath, why);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: z472-skinbuild SOURCE.ini OUTPUT.ini\n"
                     "       z472-skinbuild --shared FOLDER\n");
        return 2;
    }
    // Painting needs fonts (key legends) but never a screen. Qt's notes about the
    // environment (no runtime folder, ...) are not the build's business.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "z472-skinbuild: %s\n", qPrintable(text));
    });
    QGuiApplication app(argc, argv);
    const std::string first = argv[1];
    const std::string second = argv[2];
    if (first == "--shared") return BuildShared(second);
    return BuildSkin(first, second);
}
