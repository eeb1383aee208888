// The language menu: its three items, and what choosing one changes and writes.
#include "ui/language_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAction>
#include <filesystem>

#include "../core/test_util.h"

namespace z472::ui {
namespace {

// An installed-font list with the two Noto faces only, so the font choice is the same on
// every machine.
class NotoOnly final : public FontSystem {
public:
    // The third family is neither Noto face, so it checks that the choice picks by language and
    // not by the first listed family.
    QStringList InstalledFamilies() override {
        return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"),
                QStringLiteral("DejaVu Sans")};
    }
    // No font file is ever loaded and the desktop family is empty, so the desktop's font cannot
    // change the choice.
    int AddFontFile(const QString&) override { return -1; }
    bool RemoveFont(int) override { return true; }
    QString DesktopUiFamily() override { return {}; }
};

// The main form's side of a language change.
struct Rig {
    // The font folder does not exist, so only the installed-family list decides the face.
    explicit Rig(const std::string& configFolder)
        : texts(configFolder), font("/nonexistent/", TextsOf(texts), std::make_unique<NotoOnly>()) {
        // Every face applied is recorded; the first test on faces expects exactly one per real
        // language change.
        font.SetApplyFont([this](const QString& face, int) { faces.push_back(face); });
        menu = std::make_unique<LanguageMenu>(
            texts, font,
            LanguageChangeHooks{[this] {
                                    ++applyTexts;
                                    // ApplyTexts sees the new language and font already in place.
                                    textsSeen.push_back(QString::fromStdU16String(
                                        texts.GetText(kTextLanguageName)));
                                },
                                [this](int page) { pages.push_back(page); },
                                [this](const QString& message) { failures.push_back(message); }});
        // Startup order: read the setting, pick English from the locale, then choose its font;
        // faces is cleared afterwards so tests see only faces that a menu choice applied.
        texts.LoadLanguageSetting();
        texts.ChooseTextLists("en_GB.UTF-8");
        font.ChooseUiFont();
        faces.clear();
    }

    UiTexts texts;
    UiFont font;
    std::unique_ptr<LanguageMenu> menu;
    int applyTexts = 0;
    QStringList textsSeen;
    std::vector<QString> faces;
    std::vector<int> pages;
    std::vector<QString> failures;
};

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    // Returns 0 when stat fails; a changed inode shows the file was replaced by a save.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(LanguageMenu, HasOneItemPerListCaptionedInItsOwnLanguage) {
    test::TempDir config;
    Rig rig(config.folder());
    const QList<QAction*> items = rig.menu->actions();
    ASSERT_EQ(items.size(), 3);
    const QStringList captions = {QStringLiteral("ENGLISH"), QStringLiteral("中文(简体)"),
                                  QStringLiteral("中文(繁體)")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->data().toInt(), i);
        EXPECT_EQ(items[i]->text(), captions[i]);
        EXPECT_EQ(rig.menu->ItemOf(i), items[i]);
        EXPECT_TRUE(rig.texts.IsTextListEnabled(i));
    }
    // Only indexes 0 to 2 have items; 3 gives nullptr.
    EXPECT_EQ(rig.menu->ItemOf(3), nullptr);
}

TEST(LanguageMenu, ChoosingTheLanguageAlreadySetChangesAndWritesNothing) {
    test::TempDir config;
    const std::string ini = config.folder() + "config_main.ini";
    test::WriteText(ini, "[Setting]\r\nLanguage=2\r\n");
    const ino_t before = InodeOf(ini);
    Rig rig(config.folder());
    ASSERT_EQ(rig.texts.languageSetting(), 2);

    // Choosing the current language still reports success, though no hook runs and nothing is
    // written.
    EXPECT_TRUE(rig.menu->ChangeLanguage(2));
    rig.menu->ItemOf(2)->trigger();
    EXPECT_EQ(rig.applyTexts, 0);
    EXPECT_TRUE(rig.pages.empty());
    EXPECT_TRUE(rig.faces.empty());
    EXPECT_EQ(InodeOf(ini), before);  // every save replaces the file: no new one came
    EXPECT_EQ(test::ReadText(ini), "[Setting]\r\nLanguage=2\r\n");
}

TEST(LanguageMenu, ChoosingAnotherLanguageAppliesItAndWritesTheSettingOnce) {
    test::TempDir config;
    const std::string ini = config.folder() + "config_main.ini";
    Rig rig(config.folder());
    // Starting up writes no setting; only a language change creates the file.
    ASSERT_FALSE(std::filesystem::exists(ini));
    ASSERT_EQ(rig.texts.currentTextList(), kLanguageEnglish);

    rig.menu->ItemOf(kLanguageSimplifiedChinese)->trigger();
    EXPECT_EQ(rig.applyTexts, 1);
    EXPECT_EQ(rig.textsSeen, QStringList{QStringLiteral("中文(简体)")});
    EXPECT_EQ(rig.faces, std::vector<QString>{QStringLiteral("Noto Sans CJK SC")});
    EXPECT_EQ(rig.pages, std::vector<int>{-1});
    EXPECT_TRUE(rig.failures.empty());
    EXPECT_EQ(rig.texts.currentTextList(), kLanguageSimplifiedChinese);
    ASSERT_TRUE(std::filesystem::exists(ini));
    // Simplified Chinese is list 1, so the file holds Language=1.
    EXPECT_NE(test::ReadText(ini).find("Language=1"), std::string::npos);
    const ino_t written = InodeOf(ini);

    // The same item again: nothing more.
    rig.menu->ItemOf(kLanguageSimplifiedChinese)->trigger();
    EXPECT_EQ(rig.applyTexts, 1);
    EXPECT_EQ(InodeOf(ini), written);

    // A later start reads the choice back.
    UiTexts later(config.folder());
    EXPECT_EQ(later.LoadLanguageSetting(), kLanguageSimplifiedChinese);
}

TEST(LanguageMenu, AFailedSaveIsReportedAndTheLanguageIsUsedAllTheSame) {
    test::TempDir config;
    // A configuration folder that does not exist: the save cannot succeed.
    Rig rig(config.folder() + "missing/");

    EXPECT_FALSE(rig.menu->ChangeLanguage(kLanguageTraditionalChinese));
    ASSERT_EQ(rig.failures.size(), 1u);
    EXPECT_TRUE(
        rig.failures[0].startsWith(QStringLiteral("The language setting could not be saved: ")));
    // The prefix is 41 characters long, so a longer message also carries the reason.
    EXPECT_GT(rig.failures[0].size(), 41);  // with the reason
    // The failed save does not stop the change: the texts are applied, the page hook gets -1 and
    // the Traditional Chinese face is used.
    EXPECT_EQ(rig.applyTexts, 1);
    EXPECT_EQ(rig.pages, std::vector<int>{-1});
    EXPECT_EQ(rig.texts.currentTextList(), kLanguageTraditionalChinese);
    EXPECT_EQ(rig.faces, std::vector<QString>{QStringLiteral("Noto Sans CJK TC")});
}

}  // namespace
}  // namespace z472::ui
