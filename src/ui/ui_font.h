// The UI font: the face every window draws its texts in, chosen from the current language's
// text list (text 3 the preferred face, text 4 the alternative, text 2 a private font file in
// the program's "font/" folder) and from the system language's list.
//
// The faces the lists name are Windows faces ("Arial", "Microsoft YaHei", ...), which a Linux
// desktop rarely has; so before the last resort the choice takes the language's Linux face:
// "Noto Sans CJK SC" for Simplified Chinese, "Noto Sans CJK TC" for Traditional Chinese, and
// for English the desktop's general UI font or "DejaVu Sans", whichever is installed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "core/ui_texts.h"

namespace z472::ui {

// Character sets, kept as numbers for the callers that pass them on (the skins' font, the
// devices' pages). Qt has no character sets: it picks fallback fonts per script by itself,
// so these values change nothing in the drawing.
inline constexpr int kDefaultCharset = 1;
inline constexpr int kGb2312Charset = 134;
inline constexpr int kBig5Charset = 136;

// The last resort: the face the text lists themselves are drawn in. Qt substitutes an
// installed face for it when it is missing.
inline constexpr const char* kLastResortFontFace = "Arial Unicode MS";

// The installed fonts and the fonts this program adds while it runs.
class FontSystem {
public:
    virtual ~FontSystem() = default;
    // The installed font families, each named as the font names itself.
    virtual QStringList InstalledFamilies() = 0;
    // Adds a font file for this program only; its id, or -1 when the file is no usable font.
    virtual int AddFontFile(const QString& path) = 0;
    virtual bool RemoveFont(int id) = 0;
    // The family of the desktop's general UI font.
    virtual QString DesktopUiFamily() = 0;
};

// The font system of Qt's font database.
std::unique_ptr<FontSystem> MakeQtFontSystem();

// What the font choice reads from the texts. `text` is GetText of the current list;
// `currentList` and `systemList` are language indexes (currentList -1 while no list is
// current).
struct UiFontTexts {
    std::function<std::u16string(int id)> text;
    std::function<int()> currentList;
    std::function<int()> systemList;
};

// The texts as UiTexts gives them; `texts` must outlive the result.
UiFontTexts TextsOf(const UiTexts& texts);

// The Linux face of a language ("Noto Sans CJK SC" ...; for English `desktopFamily` when it is
// not empty, else "DejaVu Sans"). Empty for an index that is no language.
QString LinuxFaceOfLanguage(int language, const QString& desktopFamily);

class UiFont {
public:
    // Applies a chosen face and character set: the main form's font, the main skin
    // (SetFontFace) and every device's pages (ApplyFontToPages).
    using ApplyFont = std::function<void(const QString& face, int charset)>;

    // `programFolder` ends with '/'; the private font is looked for in its "font/" folder.
    // Without a font system the one of Qt's font database is used.
    UiFont(std::string programFolder, UiFontTexts texts,
           std::unique_ptr<FontSystem> fonts = nullptr);
    // Removes the private font when one is still added.
    ~UiFont();
    UiFont(const UiFont&) = delete;
    UiFont& operator=(const UiFont&) = delete;

    void SetApplyFont(ApplyFont apply) { apply_ = std::move(apply); }

    // Chooses the face, at start, after every change of language and once more at exit.
    // A private font added by the previous choice is removed first; when the application is
    // terminating that is all, and the result is empty. Otherwise the face is the first of:
    // the preferred face when installed; the preferred face with the private font file (text
    // 2) added, when that file exists and adds; the alternative face, then the system list's
    // preferred and alternative faces, when installed; the language's Linux face when
    // installed; "Arial Unicode MS". The chosen face and UiCharset() go to the apply
    // callback, and the face is returned.
    QString ChooseUiFont(bool applicationTerminating = false);

    // The face of the main form's font: the last chosen face, or the application's font
    // family before the first choice.
    QString UiFontName() const;

    // The character set of the main form's font: 1 while no list is current; otherwise the
    // current list's (1 English, 134 Simplified, 136 Traditional), except that when the face
    // in use is neither the list's preferred face nor "Arial Unicode MS" and the system
    // language is Chinese, the system list's.
    int UiCharset() const;

    // The private font file added now (empty when none) and its font id (-1 when none).
    const QString& PrivateFontPath() const { return privateFontPath_; }
    int PrivateFontId() const { return privateFontId_; }

private:
    void RemovePrivateFont();

    std::string programFolder_;
    UiFontTexts texts_;
    std::unique_ptr<FontSystem> fonts_;
    ApplyFont apply_;
    QString face_;
    QString privateFontPath_;
    int privateFontId_ = -1;
};

// The character set of a text list's font: 134 for Simplified, 136 for Traditional Chinese,
// 1 for English and anything else.
int CharsetOfTextList(int language);

}  // namespace z472::ui
