/*
 * Chooses which of the three UI text lists is shown and fetches texts from it by id. The choice
 * combines the stored setting, which LoadLanguageSetting reads and SaveLanguageSetting writes,
 * with the system locale mapped by TextListForLocale. ChooseTextLists must run before GetText or
 * LanguageCode can see a list, and ChangeLanguage calls it again with the locale it remembered.
 */
#include "core/ui_texts.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/texts/text_lists.h"

namespace z472 {
namespace {

constexpr const char* kSettingSection = "Setting";
constexpr const char* kLanguageKey = "Language";

// Indexed by the language constants, so the order must stay English, Simplified, Traditional.
constexpr const char* kLanguageCodes[kLanguageCount] = {"EN", "ZH-CN", "ZH-TW"};

bool IsLanguage(int index) {
    return index >= 0 && index < kLanguageCount;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Each char is widened on its own, which is right only for ASCII input such as the digits of an
// id.
std::u16string AsciiToUtf16(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

std::span<const std::u16string_view> TextListEntries(int language) {
    switch (language) {
        case kLanguageEnglish:
            return texts::kEnglishTexts;
        case kLanguageSimplifiedChinese:
            return texts::kSimplifiedChineseTexts;
        case kLanguageTraditionalChinese:
            return texts::kTraditionalChineseTexts;
        default:
            return {};
    }
}

int TextListForLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t separator = name.find_first_of("_-");
    const std::string_view language = name.substr(0, separator);
    const std::string_view territory =
        separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
    if (!EqualsNoCase(language, "zh")) return kLanguageEnglish;
    for (const char* traditional : {"TW", "HK", "MO", "SG"}) {
        if (EqualsNoCase(territory, traditional)) return kLanguageTraditionalChinese;
    }
    return kLanguageSimplifiedChinese;
}

std::string SystemLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable that is set to the empty string counts as unset, and the search moves on to
        // the next one.
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

int SystemTextListFromLocale() {
    return TextListForLocale(SystemLocaleName());
}

UiTexts::UiTexts(std::string configFolder) : configFolder_(std::move(configFolder)) {}

std::u16string UiTexts::GetText(int id) const {
    // This is the case until ChooseTextLists has run.
    if (!IsLanguage(currentTextList_)) return {};
    if (id < 0) return u"[???]";
    const std::span<const std::u16string_view> list = TextListEntries(currentTextList_);
    if (static_cast<std::size_t>(id) >= list.size()) {
        // For example, id 600 in a list of 570 entries gives "[600]".
        return AsciiToUtf16("[" + std::to_string(id) + "]");
    }
    return std::u16string(list[static_cast<std::size_t>(id)]);
}

std::string UiTexts::LanguageCode(bool forceEnglish) const {
    if (forceEnglish || !IsLanguage(currentTextList_)) return kLanguageCodes[kLanguageEnglish];
    return kLanguageCodes[currentTextList_];
}

int UiTexts::LoadLanguageSetting() {
    // Reset first, so that every early return below reports -1.
    languageSetting_ = -1;
    // Read directly rather than with ReadIniInt, which would write a missing key back: the
    // setting is written only when the user picks a language.
    const std::optional<IniFile> ini = IniFile::Load(settingsPath());
    if (!ini) return languageSetting_;
    const std::optional<std::string> value = ini->value(kSettingSection, kLanguageKey);
    if (!value) return languageSetting_;
    // A value that is not a number also reads as -1.
    languageSetting_ = ParseIniInteger(*value).value_or(-1);
    return languageSetting_;
}

bool UiTexts::SaveLanguageSetting(std::string* why) const {
    const std::string path = settingsPath();
    std::optional<IniFile> ini = IniFile::Load(path);
    if (!ini) {
        // A file that is there but cannot be read is kept aside instead of overwritten.
        if (FileExists(path)) KeepDamagedFile(path);
        ini.emplace();
    }
    ini->setValue(kSettingSection, kLanguageKey, std::to_string(languageSetting_));
    std::string saveWhy;
    if (!ini->save(path, &saveWhy)) {
        if (why) *why = "cannot save the language setting to " + path + ": " + saveWhy;
        return false;
    }
    return true;
}

void UiTexts::ChooseTextLists(std::string_view systemLocale) {
    systemLocale_ = std::string(systemLocale);
    systemTextList_ = TextListForLocale(systemLocale_);
    // A valid setting wins even when its list is disabled. Only the system's list is checked
    // against the enabled flags.
    if (IsLanguage(languageSetting_)) {
        currentTextList_ = languageSetting_;
    } else {
        currentTextList_ = IsTextListEnabled(systemTextList_) ? systemTextList_ : kLanguageEnglish;
    }
}

bool UiTexts::ChangeLanguage(int index, std::string* why) {
    if (index == languageSetting_) return true;
    languageSetting_ = index;
    // Uses the locale remembered by the last ChooseTextLists. If that never ran, the locale is
    // empty and the system list falls back to English.
    ChooseTextLists(systemLocale_);
    return SaveLanguageSetting(why);
}

void UiTexts::SetTextListEnabled(int language, bool enabled) {
    // An index outside 0..2 is ignored.
    if (IsLanguage(language)) enabled_[static_cast<std::size_t>(language)] = enabled;
}

bool UiTexts::IsTextListEnabled(int language) const {
    return IsLanguage(language) && enabled_[static_cast<std::size_t>(language)];
}

}  // namespace z472
