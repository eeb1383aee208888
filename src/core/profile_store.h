// The keyboard model's five profiles and the files they live in: DefaultN.Z472 in the
// configuration folder (the profile record byte for byte), exported and imported profile
// files anywhere, and config_Z472.ini with the active profile and the last page shown.
// One store exists for the whole run; it is given the configuration folder so that tests
// and the emulator can use folders of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/macro_record.h"
#include "core/profile_record.h"

namespace z472 {

// The program path of each profile as the program watch compares it: a copy of the
// record's 1042-byte program field whose last character is always 0.
using ProgramField = std::array<std::uint8_t, ProfileRecord::kTextFieldBytes>;
using ProfilePrograms = std::array<ProgramField, kProfileCount>;

// The link to the program watch, which switches profiles when a linked program opens a
// window. The store pauses the watch while it updates the path list, so the watch never
// compares against a half-copied path. The base class is a plain in-memory list with no
// watch to pause; the shell gives the store one that pauses its real watch.
class ProgramWatchLink {
public:
    virtual ~ProgramWatchLink() = default;
    virtual void SuspendWatch() {}
    virtual void ResumeWatch() {}
    virtual ProfilePrograms& Programs() { return programs_; }

private:
    ProfilePrograms programs_{};
};

// The keyboard's memory as the program last read or wrote it: settings block, colour matrix
// and the four actions, each with its block sum, in the order of the keyboard's memory map.
struct DeviceMirror {
    static constexpr std::size_t kSettingsOffset = 0;  // keyboard address 0x000
    static constexpr std::size_t kMatrixOffset = ProfileRecord::kSettingsBlockBytes;  // 0x100
    static constexpr std::size_t kActionsOffset =
        kMatrixOffset + ProfileRecord::kMatrixBlockBytes;  // 0x180
    static constexpr std::size_t kSize = kActionsOffset + ProfileRecord::kActionImagesBytes;

    std::array<std::uint8_t, kSize> bytes{};

    ByteSpan settingsBlock() const {
        return {&bytes[kSettingsOffset], ProfileRecord::kSettingsBlockBytes};
    }
    MutableByteSpan settingsBlock() {
        return {&bytes[kSettingsOffset], ProfileRecord::kSettingsBlockBytes};
    }
    ByteSpan matrixBlock() const {
        return {&bytes[kMatrixOffset], ProfileRecord::kMatrixBlockBytes};
    }
    MutableByteSpan matrixBlock() {
        return {&bytes[kMatrixOffset], ProfileRecord::kMatrixBlockBytes};
    }
    ByteSpan actionImages() const {
        return {&bytes[kActionsOffset], ProfileRecord::kActionImagesBytes};
    }
    MutableByteSpan actionImages() {
        return {&bytes[kActionsOffset], ProfileRecord::kActionImagesBytes};
    }

    // Takes the three blocks of a profile record.
    void copyFrom(const ProfileRecord& record);
};
static_assert(DeviceMirror::kSize == 1154);
static_assert(sizeof(DeviceMirror) == DeviceMirror::kSize);

class ProfileStore {
public:
    static constexpr int kPageCount = 3;  // performance, backlight, assignment
    static constexpr int kDefaultActivePage = 2;

    // Reads ActiveProfile and ActivePage from config_Z472.ini in `configFolder` (trailing
    // '/'). The profiles start as factory defaults in memory; LoadProfiles reads the files.
    explicit ProfileStore(std::string configFolder, ProgramWatchLink* watch = nullptr);

    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    const std::string& ConfigFolder() const { return folder_; }

    // Replaces the program watch link (nullptr: the built-in in-memory list). The link must
    // outlive the store or be replaced before it goes.
    void SetProgramWatchLink(ProgramWatchLink* watch);
    const ProfilePrograms& Programs() const;

    // --- paths ---------------------------------------------------------------------------
    // Folder + "Default" + (index + 1) + ".Z472" for index 0..4, else the folder itself.
    std::string ProfileFilePath(int index) const;
    std::string DeviceSettingsPath() const { return folder_ + "config_Z472.ini"; }

    // False when `path` names one of the five profile files: the same text, the same path
    // once "." and ".." and repeated slashes are resolved and links followed, or the same
    // file through a hard link. True otherwise.
    bool IsFreeProfilePath(const std::string& path) const;

    // --- profile files -------------------------------------------------------------------
    // Loads profile `index`, or all five for -1 (nothing for other indices). A missing,
    // truncated, over-long or damaged file is replaced by factory defaults, which are saved
    // at once; a file that exists is first kept aside as <file>.bad. Then the program list
    // is synchronised, the device mirror is set to the active profile's blocks and the
    // saved repeat values to its repeat settings. `why` (when given) gets one line per
    // replaced file.
    void LoadProfiles(int index, std::string* why = nullptr);

    // Saves profile `index`, or all five for -1 (nothing for other indices), atomically,
    // after bringing the record checksum up to date. A file that cannot be saved keeps its
    // old content and the others are still saved; returns false and the reasons then.
    bool SaveProfiles(int index, std::string* why = nullptr);

    // Writes profile `index` (-1: the shown profile) to any path, atomically. False (memory
    // untouched, old file kept) for an index out of range or a failed write.
    bool ExportProfile(int index, const std::string& path, std::string* why = nullptr);

    // Reads a profile file from any path into profile `index` (-1: the shown profile).
    // False, leaving the profile unchanged, when the index is out of range or the file is
    // not exactly 11785 bytes with a right record checksum. The profile is not saved here.
    [[nodiscard]] bool ImportProfile(int index, const std::string& path,
                                     std::string* why = nullptr);

    // Deletes config_Z472.ini, the five profile files and their kept-aside .bad copies.
    void DeleteSettingsFiles();

    // Rebuilds the shown profile from factory defaults and saves its file (the keyboard
    // itself is reset by the device layer).
    bool ResetShownProfileFile(std::string* why = nullptr);

    // --- profile table -------------------------------------------------------------------
    // Factory defaults for profile `index`, or all five for -1, in memory only.
    void BuildDefaultProfiles(int index);
    // Derived parts and sums of all five profiles (before every write to the keyboard).
    void RefreshDerivedParts();
    // Copies each profile's program field into the program watch's list, with the watch
    // paused (after every load or save of profile files).
    void SyncProfilePrograms();

    // The record of profile 0..4, or of the shown profile for -1; nullptr otherwise.
    ProfileRecord* Profile(int index);
    const ProfileRecord* Profile(int index) const;

    // Accessors of the keyboard model (profile -1: the shown profile). Out-of-range keys,
    // slots or profiles give nullopt.
    std::optional<MacroRecord> GetKeyAssignment(int key, int profile = -1) const;
    std::optional<std::u16string> GetLaunchProgram(int slot, std::uint8_t* slotOut = nullptr,
                                                   int profile = -1) const;
    std::optional<std::u16string> GetSendString(int slot, std::uint8_t* slotOut = nullptr,
                                                int profile = -1) const;
    // The name; `programOut` (when given) receives the program path, or is cleared when the
    // profile is out of range.
    std::optional<std::u16string> GetProfileName(int profile,
                                                 std::u16string* programOut = nullptr) const;

    // --- device settings -----------------------------------------------------------------
    int ActiveProfile() const { return activeProfile_; }
    int ShownProfile() const { return shownProfile_; }
    int SavedProfile() const { return savedProfile_; }
    int ActivePage() const { return activePage_; }
    // Out-of-range values are ignored.
    void SetShownProfile(int index);
    void SetSavedProfile(int index);
    void SetActivePage(int page);

    // Re-reads config_Z472.ini as at start-up: ActiveProfile (default 0, outside 0..4 -> 0)
    // and ActivePage (default 2, negative or from 3 on -> 2); SavedProfile and ShownProfile
    // become ActiveProfile. A missing file is not created; a file lacking a key gets it.
    void LoadDeviceSettings();
    // Writes ActiveProfile and ActivePage to config_Z472.ini.
    bool SaveDeviceSettings(std::string* why = nullptr);
    // Profile `index` (-1: the shown profile) becomes the active profile and the device
    // settings are saved; nothing for an index that is not 0..4. False when nothing was
    // done or the save failed.
    bool SetActiveProfile(int index, std::string* why = nullptr);

    // --- what the device layer takes after a load ------------------------------------------
    DeviceMirror& Mirror() { return mirror_; }
    const DeviceMirror& Mirror() const { return mirror_; }
    // The repeat settings of the active profile last applied to the desktop; -1 until the
    // first load.
    std::int32_t SavedRepeatDelay() const { return savedRepeatDelay_; }
    std::int32_t SavedRepeatSpeed() const { return savedRepeatSpeed_; }
    void SetSavedRepeat(std::int32_t delay, std::int32_t speed);

private:
    bool InRange(int index) const { return index >= 0 && index < kProfileCount; }
    int Resolve(int index) const { return index == -1 ? shownProfile_ : index; }
    // The profile indices an operation with "index or -1 for all" covers.
    static bool ForEach(int index, int& first, int& last);
    bool SaveOne(int j, std::string* why);

    std::string folder_;
    std::array<ProfileRecord, kProfileCount> profiles_;
    ProgramWatchLink ownWatch_;
    ProgramWatchLink* watch_;
    DeviceMirror mirror_;
    int activeProfile_ = 0;
    int shownProfile_ = 0;
    int savedProfile_ = 0;
    int activePage_ = kDefaultActivePage;
    std::int32_t savedRepeatDelay_ = -1;
    std::int32_t savedRepeatSpeed_ = -1;
};

}  // namespace z472
