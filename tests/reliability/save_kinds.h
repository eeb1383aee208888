// The six kinds of file the program saves in its configuration folder, each saved through
// the program's own store and checked through the program's own loader. A kind's content is
// a function of a generation number: generation g and g + 1 always differ in every value the
// save writes, so a file that mixes two generations, or holds neither, is told apart from the
// old (g - 1) and the new (g) content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace z472::reliability {

enum class SaveKind { Profiles, DeviceSettings, MainSettings, MacroStore, LightSync, UserColours };

inline constexpr SaveKind kAllSaveKinds[] = {SaveKind::Profiles,     SaveKind::DeviceSettings,
                                             SaveKind::MainSettings, SaveKind::MacroStore,
                                             SaveKind::LightSync,    SaveKind::UserColours};

// "profiles", "config_Z472.ini", "config_main.ini", "macro.zep", "lightSyncData.bin",
// "customDefineColor.txt".
const char* SaveKindName(SaveKind kind);
// The kind a name (as SaveKindName gives it) stands for; false when none.
bool SaveKindFromName(const std::string& name, SaveKind& kind);

// The files a kind writes, relative to the configuration folder.
std::vector<std::string> SaveKindFiles(SaveKind kind);

// Saves generation `gen` of `kind` into `folder` (trailing '/') through the program's store,
// as the program does: the store is built on the folder, loads what is there where the
// program loads before saving, takes the generation's values and saves. False with the
// store's reason when the store reports a failed save.
bool SaveGeneration(SaveKind kind, const std::string& folder, std::uint64_t gen, std::string* why);

// A saver that keeps its store between saves, for the tight loop of a child that is killed:
// built once (loading what is there), then Save(gen) sets the values and saves.
class GenerationSaver {
public:
    GenerationSaver(SaveKind kind, std::string folder);
    ~GenerationSaver();
    GenerationSaver(const GenerationSaver&) = delete;
    GenerationSaver& operator=(const GenerationSaver&) = delete;
    bool Save(std::uint64_t gen, std::string* why);

private:
    struct Stores;
    SaveKind kind_;
    std::string folder_;
    Stores* stores_;
};

enum class FileState { Old, New, Bad };

// What the folder holds for `kind` after a save of generation `gen` was interrupted: Old when
// every file of the kind holds generation gen - 1, New when every one holds gen; a kind with
// several files (the five profiles) may hold some of each and counts as New when any file is
// new. Bad (with the reason in `why`) when a file is missing, empty, rejected by the
// program's loader or holds neither generation. Nothing in the folder is changed.
FileState CheckGeneration(SaveKind kind, const std::string& folder, std::uint64_t gen,
                          std::string* why);

// Whether the folder holds exactly generation `gen` of `kind` (every file), with the reason
// when it does not.
bool HoldsGeneration(SaveKind kind, const std::string& folder, std::uint64_t gen, std::string* why);

// Names of the files in `folder` that a save left behind (a temporary file of
// the atomic save: "<file>.tmp-XXXXXX").
std::vector<std::string> LeftoverTemporaryFiles(const std::string& folder);

}  // namespace z472::reliability
