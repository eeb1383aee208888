/*
 * Tests the UTF-7 codec, the three built-in text lists, the mapping from locale names to lists,
 * and UiTexts, which picks a list and stores the language choice in config_main.ini inside its
 * folder. A UiTexts is made on a folder; LoadLanguageSetting reads the stored choice,
 * ChooseTextLists then picks the list from that choice and a locale name, and only after that does
 * GetText return texts. ChangeLanguage switches the list and saves the choice. Each UiTexts test
 * uses its own temporary folder, and EnvironmentGuard puts back the locale variables a test
 * changes.
 */
#include "core/ui_texts.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "core/texts/text_lists.h"
#include "core/texts/utf7.h"
#include "core/utf16.h"
#include "test_util.h"

namespace z472 {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// Converts to UTF-8 so that expectations can be written as narrow literals and failures print
// readably.
std::string U8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

// ---------------------------------------------------------------------------------------
// UTF-7

TEST(Utf7Test, EncodesLikeRfc2152WithEveryRunClosed) {
    struct Case {
        std::u16string text;
        std::string utf7;
    };
    // Worked example: U+263A is bits 0010 0110 0011 1010; in sextets 001001, 100011 and 1010
    // padded to 101000 these are 9, 35 and 40, which base64 writes as "Jjo". The closing '-' then
    // comes before the literal '-', which gives "--".
    const Case cases[] = {
        // The RFC's own examples; the RFC leaves the '-' out before '.', we always close.
        {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
        {u"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"},
        {u"A\u2262\u0391.", "A+ImIDkQ-."},
        // '+' is the only ASCII character that changes, also right beside a run.
        {u"1 + 1", "1 +- 1"},
        {u"+", "+-"},
        {u"\u7981\u7528 Alt + Tab", "+eYF1KA- Alt +- Tab"},
        // One, two and three code units: 16, 32 and 48 bits end on different sextets.
        {u"Device initial\u2026", "Device initial+ICY-"},
        {u"DPI \u5207\u6362", "DPI +UgdjYg-"},
        {u"\u8B66\u544A\uFF01", "+i2ZUSv8B-"},
        // A character outside the BMP is its two UTF-16 code units.
        {u"\U0001D11E", "+2DTdHg-"},
        // ASCII, '~' and '\' included, and the empty text stay as they are.
        {u"P1 ~ P4 & F1 ~ F4 \\ \"x\"", "P1 ~ P4 & F1 ~ F4 \\ \"x\""},
        {u"", ""},
    };
    // Each case is checked both ways: the encoder must give exactly the expected bytes, and
    // decoding them must give back the original text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf7);
        EXPECT_EQ(EncodeUtf7(c.text), c.utf7);
        const std::optional<std::u16string> back = DecodeUtf7(c.utf7);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.text);
    }
}

// A run left open ends at the first character outside the base64 set, here '.' or the end of the
// text.
TEST(Utf7Test, DecoderReadsOpenRunsAndRejectsBrokenOnes) {
    // The RFC's own open run before '.' reads back as well.
    EXPECT_EQ(DecodeUtf7("A+ImIDkQ."), std::u16string(u"A\u2262\u0391."));
    EXPECT_EQ(DecodeUtf7("+ZeVnLIqe"), std::u16string(u"\u65E5\u672C\u8A9E"));
    // A '+' at the end of the input, a '+' followed by a character that is neither base64 nor a
    // proper run, and raw bytes above 0x7F are all rejected with no value.
    for (const char* bad : {"+", "a+", "+!", "+.-", "\xE6\x97\xA5",
                            "+AAAA-",    // 24 bits: 8 left over, more than padding
                            "+Jjp-"}) {  // the padding bits are not zero
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DecodeUtf7(bad).has_value());
    }
}

// ---------------------------------------------------------------------------------------
// The three lists

const char* const kListNames[] = {"English", "Simplified", "Traditional"};

TEST(TextListsTest, EveryListHas570EntriesAndTheSameEmptyIds) {
    // Lists are numbered 0 to 2 in the order of kListNames. Each has 570 entries: the base texts
    // followed by their UTF-7 forms. Ids 287 and 363 are 285 + 2 and 285 + 78, the encoded slots
    // of the two empty texts.
    for (int list = 0; list < kLanguageCount; ++list) {
        SCOPED_TRACE(kListNames[list]);
        const auto entries = TextListEntries(list);
        ASSERT_EQ(entries.size(), 570u);
        for (int id : {2, 78, 287, 363}) EXPECT_TRUE(entries[id].empty()) << "id " << id;
        // Every other text the program uses has a text.
        for (int id = 0; id < texts::kBaseTextCount; ++id) {
            // Ids 2 and 78 are the only base ids that may be empty.
            if (id == 2 || id == 78) continue;
            EXPECT_FALSE(entries[id].empty()) << "id " << id;
        }
    }
    // A list number out of range gives an empty result, not an error.
    EXPECT_TRUE(TextListEntries(-1).empty());
    EXPECT_TRUE(TextListEntries(3).empty());
}

TEST(TextListsTest, SecondHalfIsTheUtf7FormOfTheFirst) {
    for (int list = 0; list < kLanguageCount; ++list) {
        SCOPED_TRACE(kListNames[list]);
        const auto entries = TextListEntries(list);
        for (int n = 0; n < texts::kBaseTextCount; ++n) {
            const std::u16string_view text = entries[n];
            const std::u16string_view utf7 = entries[texts::kBaseTextCount + n];
            // The stored UTF-7 form is pure ASCII, so its UTF-8 bytes can be compared directly
            // with the encoder's output.
            EXPECT_EQ(U8(utf7), EncodeUtf7(text)) << "id " << n;
            const std::optional<std::u16string> back = DecodeUtf7(U8(utf7));
            ASSERT_TRUE(back.has_value()) << "id " << n;
            EXPECT_EQ(*back, text) << "id " << n;
        }
    }
    // Fixed forms, so a change of the rule cannot hide behind the encoder it is tested with.
    const auto simplified = TextListEntries(kLanguageSimplifiedChinese);
    const auto traditional = TextListEntries(kLanguageTraditionalChinese);
    // Id 9 is "DPI 切换": the ASCII prefix stays as it is and the two ideographs become one closed
    // run.
    EXPECT_EQ(U8(simplified[285 + 9]), "DPI +UgdjYg-");
    EXPECT_EQ(U8(simplified[285 + 120]), "+eYF1KA- Alt +- Tab");
    EXPECT_EQ(U8(simplified[569]), "+i75ZB3hsTvZR+nOwlRmL7/8Mi/eAVHz7fs+VAFVG/wE-");
    EXPECT_EQ(U8(traditional[569]), "+iN1/bnhsmtR2fHUfky+KpP8MisuAb31hfZOSt1VG/wE-");
    EXPECT_EQ(U8(TextListEntries(kLanguageEnglish)[285 + 222]), "Device initial+ICY-");
}

// Ids 0, 1, 3 and 4 hold the language's name in Chinese, its own name, the preferred font face and
// the alternative one.
TEST(TextListsTest, LanguageNamesAndFontFaces) {
    struct Case {
        int list;
        const char* ids[4];  // texts 0, 1, 3, 4
    };
    const Case cases[] = {
        {kLanguageEnglish, {"英文", "ENGLISH", "Arial", "Arial"}},
        {kLanguageSimplifiedChinese, {"簡體中文", "中文(简体)", "微软雅黑体", "Microsoft YaHei"}},
        {kLanguageTraditionalChinese,
         {"繁體中文", "中文(繁體)", "微軟正黑體", "Microsoft JhengHei"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kListNames[c.list]);
        const auto entries = TextListEntries(c.list);
        EXPECT_EQ(U8(entries[kTextLanguageNameInChinese]), c.ids[0]);
        EXPECT_EQ(U8(entries[kTextLanguageName]), c.ids[1]);
        EXPECT_EQ(U8(entries[kTextPreferredFontFace]), c.ids[2]);
        EXPECT_EQ(U8(entries[kTextAlternativeFontFace]), c.ids[3]);
    }
}

TEST(TextListsTest, EnglishTextsAreTheProgramsOwn) {
    const auto english = TextListEntries(kLanguageEnglish);
    EXPECT_EQ(U8(english[5]), "Configuration");
    EXPECT_EQ(U8(english[77]), "Button off");
    EXPECT_EQ(U8(english[159]), "Key Combinnation");  // spelt as the program shows it
    EXPECT_EQ(U8(english[228]), "Device reboot\u2026");
    EXPECT_EQ(U8(english[240]), "AT LEAST ONE BUTTON MUST BE \"CLICK\"");
    EXPECT_EQ(U8(english[284]),
              "There are some errors in the device hardware, please contact the dealer!");
}

// A single code unit in 0x3000–0x9FFF (CJK symbols and ideographs) or 0xFF00–0xFFEF (full-width
// forms) counts as Chinese text.
bool HasChineseCharacter(std::u16string_view text) {
    for (char16_t c : text) {
        if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    }
    return false;
}

// Texts that are the same in every language by nature: product and key names.
const std::set<int> kSameInEveryLanguage = {12 /* Windows */, 56 /* SHIFT */, 241 /* DPI */,
                                            248 /* DPI */};

TEST(TextListsTest, NoChineseTextIsLeftInEnglish) {
    const auto english = TextListEntries(kLanguageEnglish);
    for (int list : {kLanguageSimplifiedChinese, kLanguageTraditionalChinese}) {
        SCOPED_TRACE(kListNames[list]);
        const auto entries = TextListEntries(list);
        // Starting at 5 skips the language names and font faces; id 78 is skipped because it is
        // empty in every list.
        for (int id = 5; id < texts::kBaseTextCount; ++id) {
            if (id == 78) continue;
            // Ids in this set must match the English text exactly instead of holding Chinese.
            if (kSameInEveryLanguage.count(id)) {
                EXPECT_EQ(entries[id], english[id]) << "id " << id;
            } else {
                EXPECT_TRUE(HasChineseCharacter(entries[id]))
                    << "id " << id << " \"" << U8(entries[id]) << "\" is not translated";
            }
        }
    }
}

TEST(TextListsTest, TranslationsKeepKeyNamesAndPlaceholders) {
    const auto english = TextListEntries(kLanguageEnglish);
    // find is case-sensitive and also matches inside longer words, so "ALT" and "Alt" are checked
    // apart, and a "%d" inside "%d%%" still counts.
    const char* const kept[] = {"Alt",     "Tab",   "F4", "Shift", "DPI",  "WASD", "P1",
                                "P4",      "P8",    "F1", "F8",    "CTRL", "ALT",  "SHIFT",
                                "Windows", "*.EXE", "%d", "%s",    "\n",   "5000"};
    for (int list : {kLanguageSimplifiedChinese, kLanguageTraditionalChinese}) {
        SCOPED_TRACE(kListNames[list]);
        const auto entries = TextListEntries(list);
        for (int id = 5; id < texts::kBaseTextCount; ++id) {
            const std::string en = U8(english[id]);
            const std::string zh = U8(entries[id]);
            for (const char* word : kept) {
                if (en.find(word) != std::string::npos) {
                    EXPECT_NE(zh.find(word), std::string::npos)
                        << "id " << id << " \"" << zh << "\" lost \"" << word << "\"";
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Locale

TEST(LocaleTest, TextListForLocale) {
    struct Case {
        const char* locale;
        int list;
    };
    // From these cases: "zh" is matched without case and may be followed by '_' or '-'. The
    // regions TW, HK, MO and SG give Traditional, and any other "zh" form gives Simplified. A
    // codeset after '.' or a modifier after '@' is ignored, and a three-letter region is not TW.
    // Any other language, "C", "POSIX" and the empty name give English.
    const Case cases[] = {
        {"zh_TW", kLanguageTraditionalChinese},
        {"zh_TW.UTF-8", kLanguageTraditionalChinese},
        {"zh_HK.Big5-HKSCS", kLanguageTraditionalChinese},
        {"zh_MO", kLanguageTraditionalChinese},
        {"zh_SG.GB2312@stroke", kLanguageTraditionalChinese},
        {"zh-TW", kLanguageTraditionalChinese},
        {"ZH_tw.utf8", kLanguageTraditionalChinese},
        {"zh_CN.UTF-8", kLanguageSimplifiedChinese},
        {"zh_CN.GB18030", kLanguageSimplifiedChinese},
        {"zh", kLanguageSimplifiedChinese},
        {"zh.UTF-8", kLanguageSimplifiedChinese},
        {"zh@pinyin", kLanguageSimplifiedChinese},
        {"zh_TWN", kLanguageSimplifiedChinese},  // not Taiwan's code
        {"en_US.UTF-8", kLanguageEnglish},
        {"ja_JP.UTF-8", kLanguageEnglish},
        {"en_TW.UTF-8", kLanguageEnglish},  // English speakers in Taiwan read English
        {"zhx_TW", kLanguageEnglish},
        {"_TW", kLanguageEnglish},
        {"C", kLanguageEnglish},
        {"C.UTF-8", kLanguageEnglish},
        {"POSIX", kLanguageEnglish},
        {"", kLanguageEnglish},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextListForLocale(c.locale), c.list) << "\"" << c.locale << "\"";
    }
}

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvironmentGuard {
public:
    // Only the first value seen for a name is saved, so setting the same variable twice still
    // restores what was there before the guard. A null value unsets the variable.
    void set(const char* name, const char* value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Variables that did not exist before are unset again instead of being left empty.
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LocaleTest, SystemLocaleTakesTheFirstNonEmptyOfLcAllLcMessagesLang) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // An empty variable counts as unset and the next one is read; when all three are empty or
    // unset the name is "", which maps to English.
    const Case cases[] = {
        {"zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", "zh_TW.UTF-8"},
        {"", "zh_CN.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8"},
        {nullptr, nullptr, "zh_HK", "zh_HK"},
        {"", "", "", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // A new guard each pass restores the environment at the end of that pass, so the cases do
        // not leak into each other or into later tests.
        EnvironmentGuard env;
        env.set("LC_ALL", c.lcAll);
        env.set("LC_MESSAGES", c.lcMessages);
        env.set("LANG", c.lang);
        EXPECT_EQ(SystemLocaleName(), c.expected);
        EXPECT_EQ(SystemTextListFromLocale(), TextListForLocale(c.expected));
    }
}

// ---------------------------------------------------------------------------------------
// UiTexts

TEST(UiTextsTest, GetTextRules) {
    TempDir dir;
    UiTexts texts(dir.folder());
    // Before a list is chosen every text is empty, and the code is English.
    EXPECT_EQ(texts.GetText(5), u"");
    EXPECT_EQ(texts.GetText(-1), u"");
    EXPECT_EQ(texts.LanguageCode(false), "EN");

    texts.ChooseTextLists("en_US.UTF-8");
    EXPECT_EQ(texts.GetText(6), u"Exit");
    EXPECT_EQ(texts.GetText(2), u"");
    EXPECT_EQ(texts.GetText(-1), u"[???]");
    EXPECT_EQ(texts.GetText(INT_MIN), u"[???]");
    EXPECT_EQ(texts.GetText(570), u"[570]");
    EXPECT_EQ(texts.GetText(600), u"[600]");
    EXPECT_EQ(texts.GetText(INT_MAX), u"[2147483647]");
    EXPECT_EQ(texts.GetText(0), u"英文");

    // One object may switch lists again and again; in each list entry 569 is the UTF-7 form of
    // entry 284.
    for (const char* locale : {"en_US", "zh_CN", "zh_TW"}) {
        SCOPED_TRACE(locale);
        texts.ChooseTextLists(locale);
        const std::u16string last = texts.GetText(284);
        EXPECT_EQ(U8(texts.GetText(569)), EncodeUtf7(last));
        EXPECT_EQ(texts.GetText(570), u"[570]");
    }
    // In a Chinese list the last entry is the encoded form, not the text itself.
    EXPECT_NE(texts.GetText(569), texts.GetText(284));
    EXPECT_EQ(texts.GetText(569)[0], u'+');
}

TEST(UiTextsTest, LanguageCodeFollowsTheCurrentList) {
    TempDir dir;
    UiTexts texts(dir.folder());
    struct Case {
        const char* locale;
        const char* code;
    };
    for (const Case& c : {Case{"C", "EN"}, Case{"zh_CN.UTF-8", "ZH-CN"}, Case{"zh_MO", "ZH-TW"}}) {
        texts.ChooseTextLists(c.locale);
        EXPECT_EQ(texts.LanguageCode(false), c.code) << c.locale;
        // Passing true always gives "EN", whatever list is current.
        EXPECT_EQ(texts.LanguageCode(true), "EN") << c.locale;
    }
}

TEST(UiTextsTest, ChooseTextListsBySettingAndSystem) {
    struct Case {
        int setting;
        const char* locale;
        int list;
    };
    // Settings 0 to 2 force that list whatever the locale; any other value, -1, 7 or -5, follows
    // the locale.
    const Case cases[] = {
        {-1, "zh_TW.UTF-8", kLanguageTraditionalChinese},
        {-1, "zh_SG", kLanguageTraditionalChinese},
        {-1, "zh_CN.UTF-8", kLanguageSimplifiedChinese},
        {-1, "de_DE.UTF-8", kLanguageEnglish},
        {0, "zh_CN.UTF-8", kLanguageEnglish},
        {1, "en_US.UTF-8", kLanguageSimplifiedChinese},
        {1, "zh_TW", kLanguageSimplifiedChinese},
        {2, "C", kLanguageTraditionalChinese},
        {7, "zh_HK", kLanguageTraditionalChinese},
        {7, "fr_FR", kLanguageEnglish},
        {-5, "zh_CN", kLanguageSimplifiedChinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + c.locale);
        TempDir dir;
        UiTexts texts(dir.folder());
        texts.setLanguageSetting(c.setting);
        texts.ChooseTextLists(c.locale);
        EXPECT_EQ(texts.currentTextList(), c.list);
        EXPECT_EQ(texts.GetText(1), TextListEntries(c.list)[1]);
    }
}

TEST(UiTextsTest, DisabledSystemListFallsBackToEnglish) {
    TempDir dir;
    UiTexts texts(dir.folder());
    // Lists start enabled. Number 3 is not a list, so it reports disabled.
    EXPECT_TRUE(texts.IsTextListEnabled(kLanguageTraditionalChinese));
    texts.SetTextListEnabled(kLanguageTraditionalChinese, false);
    EXPECT_FALSE(texts.IsTextListEnabled(kLanguageTraditionalChinese));
    EXPECT_FALSE(texts.IsTextListEnabled(3));

    texts.ChooseTextLists("zh_TW.UTF-8");
    // The list the locale would give is still reported, even though a disabled list is not used
    // for it.
    EXPECT_EQ(texts.systemTextList(), kLanguageTraditionalChinese);
    EXPECT_EQ(texts.currentTextList(), kLanguageEnglish);
    // A language the user picked explicitly is used even so.
    texts.setLanguageSetting(kLanguageTraditionalChinese);
    texts.ChooseTextLists("zh_TW.UTF-8");
    EXPECT_EQ(texts.currentTextList(), kLanguageTraditionalChinese);
}

TEST(UiTextsTest, LoadLanguageSettingFromIni) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        int setting;
    };
    // Section and key names are matched without case, and blanks around '=' and CRLF line ends are
    // accepted. A missing, empty or non-numeric value gives -1, while 7 is kept as written even
    // though it is not a list number.
    const Case cases[] = {
        {"no file", nullptr, -1},
        {"Simplified", "[Setting]\nLanguage=1\n", 1},
        {"follow the system", "[Setting]\nLanguage=7\n", 7},
        {"Windows line endings, blanks", "[Setting]\r\nLanguage = 2\r\n", 2},
        {"names without case", "[setting]\nLANGUAGE=0\n", 0},
        {"no key", "[Setting]\nOther=1\n", -1},
        {"other section", "[Main]\nLanguage=1\n", -1},
        {"empty value", "[Setting]\nLanguage=\n", -1},
        {"not a number", "[Setting]\nLanguage=Chinese\n", -1},
        {"empty file", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("config_main.ini");
        // A null content leaves the folder without any settings file.
        if (c.content) WriteText(path, c.content);
        UiTexts texts(dir.folder());
        EXPECT_EQ(texts.LoadLanguageSetting(), c.setting);
        EXPECT_EQ(texts.languageSetting(), c.setting);
        // Loading never creates the file nor writes a missing key into it.
        if (c.content) {
            EXPECT_EQ(ReadText(path), c.content);
        } else {
            EXPECT_NE(::access(path.c_str(), F_OK), 0);
        }
    }
}

TEST(UiTextsTest, SettingFromIniDecidesTheLanguageAtStart) {
    TempDir dir;
    // Language=1 wins over a Traditional locale; Language=7 is not a list number, so the locale
    // decides and gives Traditional.
    WriteText(dir.file("config_main.ini"), "[Setting]\nLanguage=1\n");
    UiTexts simplified(dir.folder());
    simplified.LoadLanguageSetting();
    simplified.ChooseTextLists("zh_TW.UTF-8");
    EXPECT_EQ(simplified.GetText(5), u"设置");

    WriteText(dir.file("config_main.ini"), "[Setting]\nLanguage=7\n");
    UiTexts system(dir.folder());
    system.LoadLanguageSetting();
    system.ChooseTextLists("zh_TW.UTF-8");
    EXPECT_EQ(system.GetText(5), u"設定");
}

TEST(UiTextsTest, ChangeLanguageSavesOnlyARealChange) {
    TempDir dir;
    const std::string path = dir.file("config_main.ini");
    WriteText(path, "; my notes\r\n[Setting]\r\nLanguage=1\r\n[Other]\r\nKey=x\r\n");
    UiTexts texts(dir.folder());
    texts.LoadLanguageSetting();
    texts.ChooseTextLists("en_US.UTF-8");
    ASSERT_EQ(texts.currentTextList(), kLanguageSimplifiedChinese);

    // Picking the language already set writes nothing: the file, removed here, stays away.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    std::string why;
    // The setting is already 1, so the call reports success without writing; the deleted file
    // staying absent proves that.
    EXPECT_TRUE(texts.ChangeLanguage(1, &why));
    EXPECT_NE(::access(path.c_str(), F_OK), 0);

    // A new choice switches the list and is saved, keeping the rest of the file.
    WriteText(path, "; my notes\r\n[Setting]\r\nLanguage=1\r\n[Other]\r\nKey=x\r\n");
    EXPECT_TRUE(texts.ChangeLanguage(2, &why)) << why;
    EXPECT_EQ(texts.currentTextList(), kLanguageTraditionalChinese);
    EXPECT_EQ(texts.LanguageCode(false), "ZH-TW");
    // Only the value on the Language line changes; the comment, the CRLF line ends and the other
    // section are kept byte for byte.
    EXPECT_EQ(ReadText(path), "; my notes\r\n[Setting]\r\nLanguage=2\r\n[Other]\r\nKey=x\r\n");

    // A value outside 0..2 follows the system again, which was English here.
    EXPECT_TRUE(texts.ChangeLanguage(-1, &why)) << why;
    EXPECT_EQ(texts.currentTextList(), kLanguageEnglish);
    UiTexts reread(dir.folder());
    EXPECT_EQ(reread.LoadLanguageSetting(), -1);
    // The setting -1 is written as it stands and reads back as -1.
    EXPECT_NE(ReadText(path).find("Language=-1"), std::string::npos);
}

TEST(UiTextsTest, ChangeLanguageCreatesTheFileWhenMissing) {
    TempDir dir;
    UiTexts texts(dir.folder());
    EXPECT_EQ(texts.LoadLanguageSetting(), -1);
    texts.ChooseTextLists("zh_CN.UTF-8");
    std::string why;
    // With no file present, saving creates it, and the new list is used at once.
    EXPECT_TRUE(texts.ChangeLanguage(0, &why)) << why;
    EXPECT_EQ(texts.GetText(6), u"Exit");
    UiTexts reread(dir.folder());
    EXPECT_EQ(reread.LoadLanguageSetting(), 0);
}

TEST(UiTextsTest, FailedSaveIsReportedButTheLanguageChanges) {
    TempDir dir;
    // The folder does not exist, so the save fails, and the reason names the file; the setting and
    // the list change all the same.
    UiTexts texts(dir.folder() + "missing/folder/");
    texts.ChooseTextLists("C");
    std::string why;
    EXPECT_FALSE(texts.ChangeLanguage(1, &why));
    EXPECT_NE(why.find("config_main.ini"), std::string::npos) << why;
    EXPECT_EQ(texts.currentTextList(), kLanguageSimplifiedChinese);
    EXPECT_EQ(texts.languageSetting(), 1);
}

TEST(UiTextsTest, UnreadableSettingsFileIsKeptAsideWhenSaving) {
    TempDir dir;
    const std::string path = dir.file("config_main.ini");
    // Larger than any ini file the program reads.
    WriteText(path, std::string(IniFile::kMaxFileBytes + 1, 'x'));
    UiTexts texts(dir.folder());
    EXPECT_EQ(texts.LoadLanguageSetting(), -1);
    texts.setLanguageSetting(2);
    std::string why;
    ASSERT_TRUE(texts.SaveLanguageSetting(&why)) << why;
    EXPECT_EQ(test::ReadAll(path + ".bad").size(), IniFile::kMaxFileBytes + 1);
    UiTexts reread(dir.folder());
    EXPECT_EQ(reread.LoadLanguageSetting(), 2);
}

}  // namespace
}  // namespace z472
