// The UI texts and the language they are shown in. Every text the user sees is fetched by
// id from one of three parallel lists (English, Simplified Chinese, Traditional Chinese);
// the list follows the user's choice in "config_main.ini" or else the system's language.
// Fonts, the language menu and re-applying texts to windows belong to the UI layer.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace z472 {

// Language indexes. Each text list carries its index as its tag, and so do the items of the
// language menu; "config_main.ini" stores the chosen index.
inline constexpr int kLanguageEnglish = 0;
inline constexpr int kLanguageSimplifiedChinese = 1;
inline constexpr int kLanguageTraditionalChinese = 2;
inline constexpr int kLanguageCount = 3;

// Ids with a fixed meaning in every list.
inline constexpr int kTextLanguageNameInChinese = 0;
inline constexpr int kTextLanguageName = 1;  // the language menu's caption
inline constexpr int kTextPrivateFontFile = 2;
inline constexpr int kTextPreferredFontFace = 3;
inline constexpr int kTextAlternativeFontFace = 4;

// All entries of a list (570, ids 0..569), or an empty span for an index that is no list.
std::span<const std::u16string_view> TextListEntries(int language);

// The text list a locale name asks for. The name is POSIX's language[_territory][.codeset]
// [@modifier]: Chinese for Taiwan, Hong Kong, Macau and Singapore gives Traditional Chinese,
// any other Chinese gives Simplified Chinese, everything else (also "C", "POSIX" and an
// empty name) gives English. Language and territory compare without case, and a '-' is
// taken for the '_' ("zh-TW"), as some desktops write it.
int TextListForLocale(std::string_view locale);

// The locale that decides the messages' language: the first non-empty one of LC_ALL,
// LC_MESSAGES and LANG, as POSIX defines it; empty when none is set.
std::string SystemLocaleName();

// TextListForLocale(SystemLocaleName()).
int SystemTextListFromLocale();

class UiTexts {
public:
    // The file of the language setting, in the configuration folder.
    static constexpr const char* kSettingsFileName = "config_main.ini";

    // `configFolder` ends with '/'. No list is current until ChooseTextLists runs, and all
    // three lists start enabled (the language menu, built before the setting is read,
    // enables them all; SetTextListEnabled exists for a menu that leaves one out).
    explicit UiTexts(std::string configFolder);

    // Entry `id` of the current list; "[???]" for a negative id, "[%d]" with the id for one
    // beyond the list, the empty text while no list is current.
    std::u16string GetText(int id) const;

    // "EN", "ZH-CN" or "ZH-TW" by the current list; "EN" when forceEnglish or no list is
    // current.
    std::string LanguageCode(bool forceEnglish) const;

    // Reads "Language" of section "Setting" of "config_main.ini" into the setting: -1 when
    // the file, the key or a number is missing. Never creates or changes the file.
    int LoadLanguageSetting();

    // Writes the setting as a decimal number to "config_main.ini" (atomically, creating the
    // file when needed, keeping every other line). A file that exists but cannot be read is
    // moved aside to "config_main.ini.bad" first. False with the reason when it fails.
    [[nodiscard]] bool SaveLanguageSetting(std::string* why = nullptr) const;

    // Picks the system's list from `systemLocale` (see TextListForLocale; remembered for
    // later changes of language) and makes the current list the one the setting names: 0, 1
    // or 2 that list, anything else the system's list, or English when that is not enabled.
    void ChooseTextLists(std::string_view systemLocale);

    // The language menu's choice. The same index as the setting changes nothing and writes
    // nothing. Otherwise the setting becomes `index`, the lists are chosen again and the
    // setting is saved. Returns true when the setting is unchanged or was saved; false with
    // the reason when saving failed (the new language is in use all the same).
    [[nodiscard]] bool ChangeLanguage(int index, std::string* why = nullptr);

    void SetTextListEnabled(int language, bool enabled);
    bool IsTextListEnabled(int language) const;

    int languageSetting() const { return languageSetting_; }
    void setLanguageSetting(int setting) { languageSetting_ = setting; }
    // Index of the current list, -1 while none is current.
    int currentTextList() const { return currentTextList_; }
    int systemTextList() const { return systemTextList_; }

    std::string settingsPath() const { return configFolder_ + kSettingsFileName; }

private:
    std::string configFolder_;
    std::string systemLocale_;
    int languageSetting_ = -1;
    int currentTextList_ = -1;
    int systemTextList_ = kLanguageEnglish;
    std::array<bool, kLanguageCount> enabled_{true, true, true};
};

}  // namespace z472
