/*
 * Saves and checks the six configuration files through the program's own stores and loaders, with
 * every written value derived from a generation number. GenerationSaver builds the one store a
 * kind needs, loading the folder as the program does, and each Save sets one generation's values
 * and calls that store's save. The Check functions read each file within the loader's size bound,
 * parse it with the loader and let Classify compare the value found with generations gen - 1 and
 * gen. CheckGeneration dispatches on the kind and reports the reason, HoldsGeneration turns its
 * result into a yes or no, and LeftoverTemporaryFiles lists temporary files left in the folder.
 */
#include "save_kinds.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "core/file_io.h"
#include "core/ini_file.h"
#include "core/light_sync.h"
#include "core/macro_store.h"
#include "core/profile_record.h"
#include "core/profile_store.h"
#include "core/ui_texts.h"
#include "core/user_colours.h"

namespace z472::reliability {
namespace {

// The values generation `gen` writes. Neighbouring generations differ in each of them.
std::u16string ProfileName(std::uint64_t gen, int profile) {
    // ProfileName(12, 3) gives u"g12-3"; the text is plain ASCII, so widening each char to a
    // char16_t keeps it unchanged.
    const std::string text = "g" + std::to_string(gen) + "-" + std::to_string(profile);
    return std::u16string(text.begin(), text.end());
}
std::u16string MacroNameOf(std::uint64_t gen) {
    // The modulus keeps the name to at most eight digits: generation 123456789012 gives
    // "g56789012".
    const std::string text = "g" + std::to_string(gen % 100000000);
    return std::u16string(text.begin(), text.end());
}
int ActiveProfileOf(std::uint64_t gen) {
    // Consecutive generations fall on consecutive residues, so their active profiles always
    // differ: generation 7 gives 2 and generation 6 gives 1.
    return static_cast<int>(gen % 5);
}
int ActivePageOf(std::uint64_t gen) {
    // The same holds with modulus 3: generation 7 gives page 1 and generation 6 gives page 0.
    return static_cast<int>(gen % 3);
}
int LanguageOf(std::uint64_t gen) {
    // Takes the same values as ActivePageOf; the two are saved in different files, so they never
    // meet in one check.
    return static_cast<int>(gen % 3);
}
std::uint32_t ColourOf(std::uint64_t gen) {
    // Keeps the colour below 0xFFFFFF: generation 0x1000000 gives 1.
    return static_cast<std::uint32_t>(gen % 0xFFFFFF);
}

// Used in messages so empty text, or text with leading or trailing spaces, stays visible.
std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

// A file as the program's loaders see it: read with the loader's bound; `why` tells a missing
// or empty file apart.
std::optional<std::vector<std::uint8_t>> ReadForCheck(const std::string& path, std::size_t maxBytes,
                                                      std::string* why) {
    // The loader's own maximum is passed in, so the check reads under the same limit the loader
    // uses.
    FileContents file = ReadFileLimited(path, maxBytes);
    if (file.status != ReadStatus::Ok) {
        *why = file.status == ReadStatus::Missing ? path + " missing" : file.error;
        return std::nullopt;
    }
    // An empty file is refused here, before any loader sees it, so every kind reports it the same
    // way.
    if (file.bytes.empty()) {
        *why = path + " empty";
        return std::nullopt;
    }
    return std::move(file.bytes);
}

// The generation a kind's single value belongs to: Old, New or Bad.
template <typename T>
FileState Classify(const T& found, const T& oldValue, const T& newValue, const std::string& what,
                   std::string* why) {
    // New is tested first, so if the old and new values were ever equal the result would be New. T
    // must deduce to the same type from all three arguments, which is why some callers cast.
    if (found == newValue) return FileState::New;
    if (found == oldValue) return FileState::Old;
    *why = what + " holds neither the old nor the new content";
    return FileState::Bad;
}

// Every profile file, each one classified; the five together are Old only when all are.
FileState CheckProfiles(const std::string& folder, std::uint64_t gen, std::string* why) {
    // Used here only for ProfileFilePath, so the checked paths are the ones the store itself saves
    // to.
    ProfileStore paths(folder);
    bool anyNew = false;
    for (int j = 0; j < kProfileCount; ++j) {
        const std::string path = paths.ProfileFilePath(j);
        const auto bytes = ReadForCheck(path, ProfileRecord::kSize, why);
        // The first failing file ends the whole check; ReadForCheck has already filled `why`.
        if (!bytes) return FileState::Bad;
        std::string reason;
        const std::optional<ProfileRecord> record = ParseProfileRecord(*bytes, &reason);
        if (!record) {
            *why = path + " rejected by the loader: " + reason;
            return FileState::Bad;
        }
        // Generation 0 has no older generation, so an empty name stands for the old side.
        const std::u16string oldName = gen > 0 ? ProfileName(gen - 1, j) : u"";
        const FileState state = Classify(record->name(), oldName, ProfileName(gen, j), path, why);
        if (state == FileState::Bad) return state;
        // A mix of old and new files gives New; only a folder where every file is old gives Old.
        anyNew = anyNew || state == FileState::New;
    }
    return anyNew ? FileState::New : FileState::Old;
}

FileState CheckDeviceSettings(const std::string& folder, std::uint64_t gen, std::string* why) {
    const std::string path = folder + "config_Z472.ini";
    // The result only serves to report a missing or empty file; IniFile::Load then reads the file
    // itself.
    if (!ReadForCheck(path, IniFile::kMaxFileBytes, why)) return FileState::Bad;
    std::string reason;
    const std::optional<IniFile> ini = IniFile::Load(path, &reason);
    if (!ini) {
        *why = path + " rejected by the loader: " + reason;
        return FileState::Bad;
    }
    // values[0] holds ActiveProfile and values[1] ActivePage, in the order of `keys`.
    std::optional<int> values[2];
    const char* keys[2] = {"ActiveProfile", "ActivePage"};
    for (int i = 0; i < 2; ++i) {
        const auto text = ini->value("Setting", keys[i]);
        // A missing key and a value ParseIniInteger refuses both leave the optional empty, which
        // the next step reports.
        if (text) values[i] = ParseIniInteger(*text);
        if (!values[i]) {
            *why = path + " has no number for " + keys[i] + ": " + Quote(ini->text());
            return FileState::Bad;
        }
    }
    // The program's start-up reading of the file must give the same two values (both keys
    // are there, so reading writes nothing back).
    ProfileStore store(folder);
    if (store.ActiveProfile() != *values[0] || store.ActivePage() != *values[1]) {
        *why = path + ": the store reads other values than the file holds";
        return FileState::Bad;
    }
    // Pairs make Classify require both values from one generation: for gen 7 the new pair is (2,
    // 1) and the old pair is (1, 0), so a file holding (2, 0) matches neither and is Bad.
    const std::pair<int, int> found{*values[0], *values[1]};
    const std::pair<int, int> oldPair{ActiveProfileOf(gen - 1), ActivePageOf(gen - 1)};
    const std::pair<int, int> newPair{ActiveProfileOf(gen), ActivePageOf(gen)};
    return Classify(found, oldPair, newPair, path + " " + Quote(ini->text()), why);
}

FileState CheckMainSettings(const std::string& folder, std::uint64_t gen, std::string* why) {
    const std::string path = folder + UiTexts::kSettingsFileName;
    if (!ReadForCheck(path, IniFile::kMaxFileBytes, why)) return FileState::Bad;
    UiTexts texts(folder);
    // A negative result is taken to mean the file gives no language.
    const int language = texts.LoadLanguageSetting();  // reads only
    if (language < 0) {
        *why = path + " has no language setting";
        return FileState::Bad;
    }
    // For gen 7 the new language is 1 and the old is 0; any other stored value is Bad.
    return Classify(language, LanguageOf(gen - 1), LanguageOf(gen), path, why);
}

FileState CheckMacroStore(const std::string& folder, std::uint64_t gen, std::string* why) {
    const std::string path = folder + MacroStore::kFileName;
    const auto bytes = ReadForCheck(path, MacroStoreImage::kSize, why);
    if (!bytes) return FileState::Bad;
    MacroStoreImage image;
    std::string reason;
    if (!ParseStoreImage(*bytes, image, &reason)) {
        *why = path + " rejected by the loader: " + reason;
        return FileState::Bad;
    }
    // Slot 0 must exist, since it is the only slot compared and the slot GenerationSaver renames.
    if (image.count() < 1) {
        *why = path + " holds no macro";
        return FileState::Bad;
    }
    return Classify(MacroName(image.slot(0)), MacroNameOf(gen - 1), MacroNameOf(gen), path, why);
}

FileState CheckLightSync(const std::string& folder, std::uint64_t gen, std::string* why) {
    const std::string path = folder + LightSyncState::kFileName;
    const auto bytes = ReadForCheck(path, LightSyncCopy::kFileSize, why);
    if (!bytes) return FileState::Bad;
    LightSyncCopy copy;
    std::string reason;
    if (!ParseLightSyncFile(*bytes, copy, &reason)) {
        *why = path + " rejected by the loader: " + reason;
        return FileState::Bad;
    }
    // Only the record's colour is compared; it is the one value Save changes for this kind.
    return Classify(copy.record.color(), ColourOf(gen - 1), ColourOf(gen), path, why);
}

FileState CheckUserColours(const std::string& folder, std::uint64_t gen, std::string* why) {
    const std::string path = folder + UserColourTable::kFileName;
    const auto bytes = ReadForCheck(path, UserColourTable::kMaxFileBytes, why);
    if (!bytes) return FileState::Bad;
    UserColourTable table;
    // The return value counts the colours that fell back to a default; zero means every entry
    // parsed.
    const int defaulted = table.LoadUserColoursFromText(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (defaulted != 0) {
        *why = path + ": " + std::to_string(defaulted) + " of 16 colours unusable (cut file)";
        return FileState::Bad;
    }
    // The cast makes T deduce to std::uint32_t as ColourOf does; only colour 0 is compared, the
    // one Save sets.
    return Classify(static_cast<std::uint32_t>(table.GetUserColour(0)), ColourOf(gen - 1),
                    ColourOf(gen), path, why);
}

}  // namespace

// For single-file kinds the name is also the file name, which SaveKindFiles returns.
const char* SaveKindName(SaveKind kind) {
    switch (kind) {
        case SaveKind::Profiles:
            return "profiles";
        case SaveKind::DeviceSettings:
            return "config_Z472.ini";
        case SaveKind::MainSettings:
            return "config_main.ini";
        case SaveKind::MacroStore:
            return "macro.zep";
        case SaveKind::LightSync:
            return "lightSyncData.bin";
        case SaveKind::UserColours:
            return "customDefineColor.txt";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

bool SaveKindFromName(const std::string& name, SaveKind& kind) {
    // `kind` is left unchanged when no name matches.
    for (SaveKind k : kAllSaveKinds) {
        if (name == SaveKindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::vector<std::string> SaveKindFiles(SaveKind kind) {
    if (kind == SaveKind::Profiles) {
        std::vector<std::string> files;
        // File numbering starts at 1, while CheckProfiles counts profiles from 0.
        for (int j = 1; j <= kProfileCount; ++j)
            files.push_back("Default" + std::to_string(j) + ".Z472");
        return files;
    }
    return {SaveKindName(kind)};
}

// Holds one store per kind; the constructor builds only the one its kind uses, leaving the other
// pointers null, and `colours` is a plain member.
struct GenerationSaver::Stores {
    std::unique_ptr<ProfileStore> profiles;
    std::unique_ptr<UiTexts> texts;
    std::unique_ptr<MacroStore> macros;
    std::unique_ptr<LightSyncState> lightSync;
    UserColourTable colours;
};

GenerationSaver::GenerationSaver(SaveKind kind, std::string folder)
    : kind_(kind), folder_(std::move(folder)), stores_(new Stores) {
    // Each store starts as the program starts it: from what the folder holds.
    switch (kind_) {
        case SaveKind::Profiles:
            stores_->profiles = std::make_unique<ProfileStore>(folder_);
            // Loads the existing profiles before Save replaces their names.
            stores_->profiles->LoadProfiles(-1);
            break;
        case SaveKind::DeviceSettings:
            // Building the store is the whole load here; Save only changes the active page and
            // profile.
            stores_->profiles = std::make_unique<ProfileStore>(folder_);
            break;
        case SaveKind::MainSettings:
            stores_->texts = std::make_unique<UiTexts>(folder_);
            stores_->texts->LoadLanguageSetting();
            stores_->texts->ChooseTextLists("C");
            break;
        case SaveKind::MacroStore:
            stores_->macros = std::make_unique<MacroStore>(folder_);
            stores_->macros->LoadStore(true);
            // Guarantees a slot 0 for Save to rename when the folder held no macros.
            if (stores_->macros->count() == 0) stores_->macros->AddMacro(u"");
            break;
        case SaveKind::LightSync:
            stores_->lightSync = std::make_unique<LightSyncState>(folder_);
            stores_->lightSync->LoadLightSyncData();
            break;
        case SaveKind::UserColours:
            stores_->colours.OpenUserColours(folder_ + UserColourTable::kFileName);
            break;
    }
}

GenerationSaver::~GenerationSaver() {
    // The saver owns `stores_`; copying is deleted, so only one destructor deletes it.
    delete stores_;
}

bool GenerationSaver::Save(std::uint64_t gen, std::string* why) {
    switch (kind_) {
        case SaveKind::Profiles:
            // Every name is set before the single SaveProfiles call, so one save writes all the
            // profile files.
            for (int j = 0; j < kProfileCount; ++j)
                stores_->profiles->Profile(j)->setName(ProfileName(gen, j));
            return stores_->profiles->SaveProfiles(-1, why);
        case SaveKind::DeviceSettings:
            // The page shown and the active profile change together, as when the user
            // switches profile on another page; both are written by one save.
            stores_->profiles->SetActivePage(ActivePageOf(gen));
            return stores_->profiles->SetActiveProfile(ActiveProfileOf(gen), why);
        case SaveKind::MainSettings:
            return stores_->texts->ChangeLanguage(LanguageOf(gen), why);
        case SaveKind::MacroStore:
            stores_->macros->RenameSlot(0, MacroNameOf(gen), true);
            return stores_->macros->SaveStore(why);
        case SaveKind::LightSync:
            stores_->lightSync->working().record.setColor(ColourOf(gen));
            return stores_->lightSync->SaveLightSyncData(why);
        case SaveKind::UserColours:
            stores_->colours.SetUserColour(0, static_cast<std::int32_t>(ColourOf(gen)));
            return stores_->colours.SaveUserColours(folder_ + UserColourTable::kFileName, why);
    }
    // Reached only for a kind outside the enumerators.
    return false;
}

bool SaveGeneration(SaveKind kind, const std::string& folder, std::uint64_t gen, std::string* why) {
    // A fresh saver per call, so the store reloads the folder every time, unlike a kept
    // GenerationSaver.
    GenerationSaver saver(kind, folder);
    return saver.Save(gen, why);
}

FileState CheckGeneration(SaveKind kind, const std::string& folder, std::uint64_t gen,
                          std::string* why) {
    // The Check functions write to their pointer unconditionally, so the reason is collected
    // locally and `why` may then be null; the state stays Bad for an unknown kind.
    std::string reason;
    FileState state = FileState::Bad;
    switch (kind) {
        case SaveKind::Profiles:
            state = CheckProfiles(folder, gen, &reason);
            break;
        case SaveKind::DeviceSettings:
            state = CheckDeviceSettings(folder, gen, &reason);
            break;
        case SaveKind::MainSettings:
            state = CheckMainSettings(folder, gen, &reason);
            break;
        case SaveKind::MacroStore:
            state = CheckMacroStore(folder, gen, &reason);
            break;
        case SaveKind::LightSync:
            state = CheckLightSync(folder, gen, &reason);
            break;
        case SaveKind::UserColours:
            state = CheckUserColours(folder, gen, &reason);
            break;
    }
    if (why) *why = reason;
    return state;
}

bool HoldsGeneration(SaveKind kind, const std::string& folder, std::uint64_t gen,
                     std::string* why) {
    // Checked as the new side of a save of `gen`; for the profiles every file must be new,
    // which is the Old check of the next generation.
    std::string reason;
    bool ok;
    if (kind == SaveKind::Profiles) {
        // For gen 4, the Old check of generation 5 passes only if every profile name equals
        // ProfileName(4, j).
        ok = CheckGeneration(kind, folder, gen + 1, &reason) == FileState::Old;
    } else {
        ok = CheckGeneration(kind, folder, gen, &reason) == FileState::New;
    }
    // A check that failed without a reason gets no trailing colon.
    if (!ok && why) {
        *why = std::string(SaveKindName(kind)) + " does not hold generation " +
               std::to_string(gen) + (reason.empty() ? "" : ": " + reason);
    }
    return ok;
}

std::vector<std::string> LeftoverTemporaryFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list.
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Any name containing ".tmp-" counts; "." and ".." never match.
        if (name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    ::closedir(dir);
    // Sorting makes the list independent of readdir's order, so results can be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace z472::reliability
