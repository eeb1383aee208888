/*
 * Picks the face every window draws text in by matching up to six candidate names against the
 * installed families of a FontSystem, which is Qt's font database unless another is passed in.
 * ChooseUiFont reads the names through UiFontTexts and may add a private font file, keeping its id
 * until the next choice or destruction. It stores the face and passes it, with UiCharset, to the
 * apply callback. UiCharset in turn reads the stored face, so it follows the latest choice.
 */
#include "ui/ui_font.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <array>
#include <span>
#include <utility>

namespace z472::ui {
namespace {

class QtFontSystem final : public FontSystem {
public:
    QStringList InstalledFamilies() override { return QFontDatabase::families(); }
    int AddFontFile(const QString& path) override {
        return QFontDatabase::addApplicationFont(path);
    }
    bool RemoveFont(int id) override { return QFontDatabase::removeApplicationFont(id); }
    QString DesktopUiFamily() override {
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
};

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// An id outside the language's list, including a negative one, gives an empty name, which the face
// search then ignores.
QString ListEntry(int language, int id) {
    std::span<const std::u16string_view> entries = TextListEntries(language);
    if (id < 0 || static_cast<std::size_t>(id) >= entries.size()) return {};
    const std::u16string_view entry = entries[static_cast<std::size_t>(id)];
    return QString(reinterpret_cast<const QChar*>(entry.data()),
                   static_cast<qsizetype>(entry.size()));
}

bool IsChineseList(int language) {
    return language == kLanguageSimplifiedChinese || language == kLanguageTraditionalChinese;
}

}  // namespace

std::unique_ptr<FontSystem> MakeQtFontSystem() {
    return std::make_unique<QtFontSystem>();
}

UiFontTexts TextsOf(const UiTexts& texts) {
    return UiFontTexts{
        [&texts](int id) { return texts.GetText(id); },
        [&texts] { return texts.currentTextList(); },
        [&texts] { return texts.systemTextList(); },
    };
}

QString LinuxFaceOfLanguage(int language, const QString& desktopFamily) {
    switch (language) {
        case kLanguageEnglish:
            return desktopFamily.isEmpty() ? QStringLiteral("DejaVu Sans") : desktopFamily;
        case kLanguageSimplifiedChinese:
            return QStringLiteral("Noto Sans CJK SC");
        case kLanguageTraditionalChinese:
            return QStringLiteral("Noto Sans CJK TC");
        default:
            return {};
    }
}

int CharsetOfTextList(int language) {
    switch (language) {
        case kLanguageSimplifiedChinese:
            return kGb2312Charset;
        case kLanguageTraditionalChinese:
            return kBig5Charset;
        default:
            return kDefaultCharset;
    }
}

// A null font system is replaced by Qt's, so fonts_ is never null afterwards.
UiFont::UiFont(std::string programFolder, UiFontTexts texts, std::unique_ptr<FontSystem> fonts)
    : programFolder_(std::move(programFolder)),
      texts_(std::move(texts)),
      fonts_(fonts ? std::move(fonts) : MakeQtFontSystem()) {}

UiFont::~UiFont() {
    RemovePrivateFont();
}

void UiFont::RemovePrivateFont() {
    // Only a non-negative id came from AddFontFile; resetting it to -1 keeps the destructor from
    // removing the same font twice after a terminating call.
    if (privateFontId_ >= 0) fonts_->RemoveFont(privateFontId_);
    // Qt tells every window of the changed font database itself; there is nothing to
    // broadcast.
    privateFontId_ = -1;
    privateFontPath_.clear();
}

QString UiFont::ChooseUiFont(bool applicationTerminating) {
    const QString privateFile = ToQString(texts_.text(kTextPrivateFontFile));
    const QString fontFile =
        QString::fromStdString(programFolder_) + QStringLiteral("font/") + privateFile;
    const QString preferred = ToQString(texts_.text(kTextPreferredFontFace));
    const QString alternative = ToQString(texts_.text(kTextAlternativeFontFace));

    RemovePrivateFont();
    // Returning here leaves face_ at the previous choice and skips the apply callback.
    if (applicationTerminating) return {};

    const int systemList = texts_.systemList();
    const QString sysPreferred = ListEntry(systemList, kTextPreferredFontFace);
    const QString sysAlternative = ListEntry(systemList, kTextAlternativeFontFace);
    // The Linux face of the language shown; for English the desktop's own UI font when it
    // is installed, else DejaVu Sans (the face every Debian desktop has).
    const int language = texts_.currentList();
    const QString desktopFamily =
        language == kLanguageEnglish ? fonts_->DesktopUiFamily() : QString();
    const QString linuxFace = LinuxFaceOfLanguage(language, desktopFamily);
    // For English this adds DejaVu Sans as a sixth candidate, so it is still found when the
    // desktop family is not installed; with an empty desktop family both slots hold DejaVu Sans.
    const QString linuxFallback =
        language == kLanguageEnglish ? LinuxFaceOfLanguage(language, {}) : QString();

    // One walk over the installed families, compared exactly (with case) as the font
    // names itself; it stops as soon as every wanted face was seen.
    const std::array<QString, 6> wanted = {preferred,      alternative, sysPreferred,
                                           sysAlternative, linuxFace,   linuxFallback};
    std::array<bool, wanted.size()> found{};
    std::size_t missing = 0;
    // Duplicate names count twice, but the inner loop marks every matching slot on the same
    // family, so missing still reaches zero.
    for (const QString& name : wanted) missing += name.isEmpty() ? 0 : 1;
    const QStringList families = fonts_->InstalledFamilies();
    for (const QString& family : families) {
        if (missing == 0) break;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!found[i] && !wanted[i].isEmpty() &&
                family.compare(wanted[i], Qt::CaseSensitive) == 0) {
                found[i] = true;
                --missing;
            }
        }
    }

    QString face;
    // found[0] means the preferred face is installed; the private file is tried only when it is
    // not, and a failed add (id -1) falls through to the other candidates.
    if (found[0]) {
        face = preferred;
    } else if (!privateFile.isEmpty() && QFileInfo(fontFile).isFile()) {
        const int id = fonts_->AddFontFile(fontFile);
        if (id >= 0) {
            privateFontId_ = id;
            privateFontPath_ = fontFile;
            face = preferred;
        }
    }
    if (face.isEmpty()) {
        // Index 0 was handled above, so the order is alternative, system preferred, system
        // alternative, Linux face, then DejaVu Sans. For example, with all list faces missing and
        // Noto Sans CJK SC installed for Simplified Chinese, the result is Noto Sans CJK SC.
        for (std::size_t i = 1; i < wanted.size(); ++i) {
            if (found[i]) {
                face = wanted[i];
                break;
            }
        }
    }
    if (face.isEmpty()) face = QString::fromLatin1(kLastResortFontFace);

    face_ = face;
    // face_ is set first because UiCharset reads it through UiFontName; when apply_ is unset, only
    // the return value carries the face.
    if (apply_) apply_(face_, UiCharset());
    return face_;
}

QString UiFont::UiFontName() const {
    if (!face_.isEmpty()) return face_;
    return QGuiApplication::font().family();
}

int UiFont::UiCharset() const {
    const int current = texts_.currentList();
    if (current < 0) return kDefaultCharset;
    const int charset = CharsetOfTextList(current);
    const QString face = UiFontName();
    const int systemList = texts_.systemList();
    // For example, the current list English gives 1, but with the system list Simplified Chinese
    // and the face DejaVu Sans, which is neither the preferred face nor the last resort, the
    // result is 134.
    if (face != ToQString(texts_.text(kTextPreferredFontFace)) &&
        face != QLatin1String(kLastResortFontFace) && IsChineseList(systemList)) {
        return CharsetOfTextList(systemList);
    }
    return charset;
}

}  // namespace z472::ui
