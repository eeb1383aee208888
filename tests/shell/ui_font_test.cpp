// The UI font choice: which face each language gets from what is installed, the private
// font file that is added and removed again, and the character set callers pass on.
#include "ui/ui_font.h"

#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <vector>

#include "../core/test_util.h"

namespace z472::ui {
namespace {

// An installed-font list of the test's choosing that records what the choice adds and
// removes.
class FakeFontSystem final : public FontSystem {
public:
    // Filled in call order by the fake: each path that AddFontFile accepted, and each id passed to
    // RemoveFont. The test owns it, and it must outlive the UiFont that drives the fake.
    struct Log {
        std::vector<QString> added;
        std::vector<int> removed;
    };
    // `families` is what InstalledFamilies answers and `desktop` is what DesktopUiFamily answers.
    // With `addFails` set, every AddFontFile answers -1 and logs nothing.
    FakeFontSystem(QStringList families, Log* log, QString desktop = {}, bool addFails = false)
        : families_(std::move(families)),
          log_(log),
          desktop_(std::move(desktop)),
          addFails_(addFails) {}

    QStringList InstalledFamilies() override { return families_; }
    // Ids start at 10 and rise by one per accepted file, so a test can predict them: the first add
    // gets 10, the second 11, the third 12. A refused add answers -1 and leaves `added` untouched,
    // so an empty log proves no file was taken.
    int AddFontFile(const QString& path) override {
        if (addFails_) return -1;
        log_->added.push_back(path);
        return nextId_++;
    }
    // Reports success for any id, even one never handed out, so only the log shows which removals
    // happened.
    bool RemoveFont(int id) override {
        log_->removed.push_back(id);
        return true;
    }
    QString DesktopUiFamily() override { return desktop_; }

private:
    QStringList families_;
    Log* log_;
    QString desktop_;
    bool addFails_;
    int nextId_ = 10;
};

// The texts of the real lists, with text 2 (the private font file, empty in every list) and
// text 3 (the preferred face) replaceable.
struct TestTexts {
    // Both languages default to English. `current` selects the real text list that ids are looked
    // up in.
    int current = kLanguageEnglish;
    int system = kLanguageEnglish;
    // Answered for kTextPrivateFontFile, so an empty value means no private file unless a test
    // sets one.
    std::u16string privateFile;
    // When set, it replaces the list's text for kTextPreferredFontFace; when unset, the real
    // list's text is used.
    std::optional<std::u16string> preferred;

    // The lambdas capture `this`, so the TestTexts must outlive every UiFont built from the
    // result, and later changes to its fields are seen by that UiFont.
    UiFontTexts Make() const {
        return UiFontTexts{
            [this](int id) -> std::u16string {
                if (id == kTextPrivateFontFile) return privateFile;
                if (id == kTextPreferredFontFace && preferred) return *preferred;
                auto entries = TextListEntries(current);
                // An id that is negative or at least the list's size answers an empty text instead
                // of reading past the entries.
                if (id < 0 || static_cast<std::size_t>(id) >= entries.size()) return {};
                return std::u16string(entries[static_cast<std::size_t>(id)]);
            },
            [this] { return current; },
            [this] { return system; },
        };
    }
};

// Each case checks the face chosen from the installed families and desktop font for a language
// pair, that the name is kept, that it is applied once together with the current charset, and that
// no private file is added or removed.
TEST(UiFontChoice, FaceByLanguageAndInstalledFonts) {
    const QString yaHei = QStringLiteral("Microsoft YaHei");
    const QString jhengHei = QStringLiteral("Microsoft JhengHei");
    const QString notoSc = QStringLiteral("Noto Sans CJK SC");
    const QString notoTc = QStringLiteral("Noto Sans CJK TC");
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    struct Case {
        const char* what;
        int current;
        int system;
        QStringList installed;
        QString desktop;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"English with Arial installed",
         kLanguageEnglish,
         kLanguageEnglish,
         {dejaVu, QStringLiteral("Arial")},
         QStringLiteral("Cantarell"),
         QStringLiteral("Arial")},
        {"English without Arial: the desktop's font",
         kLanguageEnglish,
         kLanguageEnglish,
         {dejaVu, QStringLiteral("Cantarell")},
         QStringLiteral("Cantarell"),
         QStringLiteral("Cantarell")},
        {"English, the desktop's font is no installed family",
         kLanguageEnglish,
         kLanguageEnglish,
         {dejaVu},
         QStringLiteral("Sans Serif"),
         dejaVu},
        {"Simplified with only the alternative installed",
         kLanguageSimplifiedChinese,
         kLanguageSimplifiedChinese,
         {notoSc, yaHei},
         {},
         yaHei},
        {"Simplified on a Traditional system: the system's alternative",
         kLanguageSimplifiedChinese,
         kLanguageTraditionalChinese,
         {notoSc, jhengHei},
         {},
         jhengHei},
        {"Simplified on Linux: Noto Sans CJK SC",
         kLanguageSimplifiedChinese,
         kLanguageEnglish,
         {dejaVu, notoTc, notoSc},
         {},
         notoSc},
        {"Traditional on Linux: Noto Sans CJK TC",
         kLanguageTraditionalChinese,
         kLanguageEnglish,
         {notoSc, notoTc},
         {},
         notoTc},
        {"names compare with case",
         kLanguageSimplifiedChinese,
         kLanguageSimplifiedChinese,
         {QStringLiteral("microsoft yahei"), QStringLiteral("noto sans cjk sc")},
         {},
         QStringLiteral("Arial Unicode MS")},
        {"nothing installed: the last resort",
         kLanguageTraditionalChinese,
         kLanguageTraditionalChinese,
         {},
         {},
         QStringLiteral("Arial Unicode MS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the two languages are set, so the private file name is empty and the preferred face
        // comes from the real list.
        TestTexts texts{c.current, c.system};
        FakeFontSystem::Log log;
        // A program folder that does not exist, so no font file can be found there.
        UiFont font("/nonexistent/", texts.Make(),
                    std::make_unique<FakeFontSystem>(c.installed, &log, c.desktop));
        std::vector<std::pair<QString, int>> applied;
        font.SetApplyFont(
            [&](const QString& face, int charset) { applied.emplace_back(face, charset); });
        EXPECT_EQ(font.ChooseUiFont(), c.expected);
        EXPECT_EQ(font.UiFontName(), c.expected);
        // One ChooseUiFont call passes the face and charset to the apply callback exactly once.
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].first, c.expected);
        EXPECT_EQ(applied[0].second, font.UiCharset());
        EXPECT_TRUE(log.added.empty());
        EXPECT_TRUE(log.removed.empty());
    }
}

// The fake accepts any path, so the three bytes written below only have to exist as a file, not be
// a font.
TEST(UiFontChoice, PrivateFontIsAddedWhenThePreferredFaceIsMissingAndRemovedAgain) {
    test::TempDir program;
    std::filesystem::create_directories(program.folder() + "font");
    test::WriteAll(program.folder() + "font/brim.ttf", {1, 2, 3});
    const QString path = QString::fromStdString(program.folder() + "font/brim.ttf");

    // Simplified Chinese on a Simplified system with private file "brim.ttf"; the preferred face
    // is the list's own.
    TestTexts texts{kLanguageSimplifiedChinese, kLanguageSimplifiedChinese, u"brim.ttf"};
    FakeFontSystem::Log log;
    {
        UiFont font(
            program.folder(), texts.Make(),
            std::make_unique<FakeFontSystem>(QStringList{QStringLiteral("Microsoft YaHei")}, &log));
        // The preferred face comes with the file.
        EXPECT_EQ(font.ChooseUiFont(), QStringLiteral("微软雅黑体"));
        // The added path is the program folder, then "font/", then the file name from the texts.
        EXPECT_EQ(log.added, std::vector<QString>{path});
        EXPECT_TRUE(log.removed.empty());
        EXPECT_EQ(font.PrivateFontPath(), path);
        // The fake's first id.
        EXPECT_EQ(font.PrivateFontId(), 10);

        // The next choice removes it before it looks again, and adds it anew.
        EXPECT_EQ(font.ChooseUiFont(), QStringLiteral("微软雅黑体"));
        // Trace: the second choice removes id 10 first, then adds the file again and gets id 11.
        EXPECT_EQ(log.removed, std::vector<int>{10});
        EXPECT_EQ(log.added.size(), 2u);
        EXPECT_EQ(font.PrivateFontId(), 11);

        // At exit only the removal happens.
        EXPECT_TRUE(font.ChooseUiFont(true).isEmpty());
        EXPECT_EQ(log.removed, (std::vector<int>{10, 11}));
        EXPECT_EQ(log.added.size(), 2u);
        EXPECT_TRUE(font.PrivateFontPath().isEmpty());
        EXPECT_EQ(font.PrivateFontId(), -1);

        // Added again, then left to the destructor.
        font.ChooseUiFont();
        // This fourth choice adds the file a third time, as id 12.
        EXPECT_EQ(log.added.size(), 3u);
    }
    // Leaving the block destroyed the UiFont, which removed the id still held (12) without any
    // call from the test.
    EXPECT_EQ(log.removed, (std::vector<int>{10, 11, 12}));
}

// In each case the private file is skipped: the preferred face is already installed, the named
// file is absent, an empty name names only the folder, or the add is refused. The choice then
// falls back to an installed face.
TEST(UiFontChoice, PrivateFontIsNotUsedWhenNotNeededMissingOrUnusable) {
    test::TempDir program;
    std::filesystem::create_directories(program.folder() + "font");
    test::WriteAll(program.folder() + "font/brim.ttf", {1, 2, 3});
    const QStringList yaHei{QStringLiteral("Microsoft YaHei")};
    struct Case {
        const char* what;
        std::u16string file;
        QStringList installed;
        bool addFails;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"preferred installed",
         u"brim.ttf",
         {QStringLiteral("微软雅黑体")},
         false,
         QStringLiteral("微软雅黑体")},
        {"file missing", u"other.ttf", yaHei, false, QStringLiteral("Microsoft YaHei")},
        {"file name empty (the folder itself)", u"", yaHei, false,
         QStringLiteral("Microsoft YaHei")},
        {"file does not add", u"brim.ttf", yaHei, true, QStringLiteral("Microsoft YaHei")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // System English, so no Traditional alternative takes part.
        TestTexts texts{kLanguageSimplifiedChinese, kLanguageEnglish, c.file};
        FakeFontSystem::Log log;
        UiFont font(program.folder(), texts.Make(),
                    std::make_unique<FakeFontSystem>(c.installed, &log, QString(), c.addFails));
        EXPECT_EQ(font.ChooseUiFont(), c.expected);
        // With addFails the fake logs nothing, so an empty log shows only that no add was
        // accepted; the empty path shows the refused file was not kept.
        EXPECT_TRUE(log.added.empty());
        EXPECT_TRUE(font.PrivateFontPath().isEmpty());
    }
}

// Qt's font database, with a note of every removal and whether Qt knew the font.
class RecordingQtFonts final : public FontSystem {
public:
    // Receives one (id, Qt's answer) pair per removal, in order.
    explicit RecordingQtFonts(std::vector<std::pair<int, bool>>* removed) : removed_(removed) {}
    QStringList InstalledFamilies() override { return qt_->InstalledFamilies(); }
    int AddFontFile(const QString& path) override { return qt_->AddFontFile(path); }
    bool RemoveFont(int id) override {
        const bool done = qt_->RemoveFont(id);
        removed_->emplace_back(id, done);
        return done;
    }
    QString DesktopUiFamily() override { return qt_->DesktopUiFamily(); }

private:
    // Created by the member initializer before the constructor body runs, so every override
    // forwards to Qt's real font database.
    std::unique_ptr<FontSystem> qt_ = MakeQtFontSystem();
    std::vector<std::pair<int, bool>>* removed_;
};

// The same with Qt's font database and a real font file.
TEST(UiFontChoice, PrivateFontGoesThroughQtsFontDatabase) {
    // A real font file is needed for Qt to accept the add; without it the test is skipped.
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no DejaVu Sans font file";
    test::TempDir program;
    std::filesystem::create_directories(program.folder() + "font");
    std::filesystem::copy_file(source, program.folder() + "font/private.ttf");

    // The preferred face is given a name that differs from the family inside the file. The choice
    // below answers that name, while Qt reports the file's own family for the id.
    TestTexts texts{kLanguageEnglish, kLanguageEnglish, u"private.ttf", u"Brimvale Private Face"};
    std::vector<std::pair<int, bool>> removed;
    int lastId = -1;
    {
        UiFont font(program.folder(), texts.Make(), std::make_unique<RecordingQtFonts>(&removed));
        EXPECT_EQ(font.ChooseUiFont(), QStringLiteral("Brimvale Private Face"));
        const int firstId = font.PrivateFontId();
        ASSERT_GE(firstId, 0);
        // Qt registered the copied file under the id the UiFont kept.
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(firstId).contains("DejaVu Sans"));
        EXPECT_TRUE(removed.empty());

        // Removed before the next choice looks (Qt may hand out the same id again).
        font.ChooseUiFont();
        // The first font is removed before the second add, and Qt confirms that it knew the font.
        EXPECT_EQ(removed, (std::vector<std::pair<int, bool>>{{firstId, true}}));
        const int secondId = font.PrivateFontId();
        ASSERT_GE(secondId, 0);
        EXPECT_FALSE(QFontDatabase::applicationFontFamilies(secondId).isEmpty());

        // At exit: removed, nothing added.
        EXPECT_TRUE(font.ChooseUiFont(true).isEmpty());
        ASSERT_EQ(removed.size(), 2u);
        EXPECT_EQ(removed[1], std::make_pair(secondId, true));
        // Once removed, Qt lists no families for that id.
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(secondId).isEmpty());
        EXPECT_EQ(font.PrivateFontId(), -1);

        font.ChooseUiFont();
        lastId = font.PrivateFontId();
        ASSERT_GE(lastId, 0);
    }
    // The third removal comes from the destructor, for the id added last.
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[2], std::make_pair(lastId, true));
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(lastId).isEmpty());
}

// On this machine (fonts-noto-cjk installed) the Chinese lists get the Noto faces.
TEST(UiFontChoice, ChineseListsGetTheInstalledNotoFaces) {
    // Runs only where Qt sees the Noto CJK families; elsewhere the real system could not give
    // those faces.
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"))) {
        GTEST_SKIP() << "fonts-noto-cjk is not installed";
    }
    for (int language : {kLanguageSimplifiedChinese, kLanguageTraditionalChinese}) {
        TestTexts texts{language, language};
        UiFont font("/nonexistent/", texts.Make());
        // The real Qt font system is used here, with the real installed list.
        EXPECT_EQ(font.ChooseUiFont(), LinuxFaceOfLanguage(language, {}));
    }
}

// Each case checks the charset passed on for a list language, a system language and the face that
// was chosen.
TEST(UiFontCharset, FollowsTheListAndTheSystemLanguage) {
    struct Case {
        const char* what;
        int current;
        int system;
        QStringList installed;
        int expected;
    };
    // As the cases show: Simplified in its preferred face gives GB2312, whatever the system. In
    // any other face the charset follows the system language (Big5 for Traditional, GB2312 for
    // Simplified), while English on an English system stays at the default. The last resort, and
    // no list at all, give the default.
    const std::vector<Case> cases = {
        {"no list yet", -1, kLanguageSimplifiedChinese, {}, kDefaultCharset},
        {"English",
         kLanguageEnglish,
         kLanguageEnglish,
         {QStringLiteral("DejaVu Sans")},
         kDefaultCharset},
        {"Simplified in its preferred face",
         kLanguageSimplifiedChinese,
         kLanguageTraditionalChinese,
         {QStringLiteral("微软雅黑体")},
         kGb2312Charset},
        {"Simplified in another face on a Traditional system",
         kLanguageSimplifiedChinese,
         kLanguageTraditionalChinese,
         {QStringLiteral("Noto Sans CJK SC")},
         kBig5Charset},
        {"Traditional in another face",
         kLanguageTraditionalChinese,
         kLanguageTraditionalChinese,
         {QStringLiteral("Noto Sans CJK TC")},
         kBig5Charset},
        {"English in another face on a Chinese system",
         kLanguageEnglish,
         kLanguageSimplifiedChinese,
         {QStringLiteral("DejaVu Sans")},
         kGb2312Charset},
        {"English in the last resort on a Chinese system",
         kLanguageEnglish,
         kLanguageSimplifiedChinese,
         {},
         kDefaultCharset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTexts texts{c.current, c.system};
        FakeFontSystem::Log log;
        UiFont font("/nonexistent/", texts.Make(),
                    std::make_unique<FakeFontSystem>(c.installed, &log));
        // With current -1 no choice is made, so the charset is read before any face is chosen.
        if (c.current >= 0) font.ChooseUiFont();
        EXPECT_EQ(font.UiCharset(), c.expected);
    }
}

}  // namespace
}  // namespace z472::ui
