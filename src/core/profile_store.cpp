/*
 * Keeps the five profile records in memory and moves them between DefaultN.Z472 files, exported
 * files and config_Z472.ini. The constructor only builds factory defaults and reads the ini;
 * LoadProfiles must run to read the profile files. It replaces each unusable file with saved
 * defaults, then syncs the program list and fills the device mirror from the active profile. Every
 * save goes through SaveOne or ExportProfile, which refresh the record checksum before the atomic
 * write. The active profile and page are written together by SaveDeviceSettings.
 */
#include "core/profile_store.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/config_folder.h"
#include "core/file_io.h"
#include "core/ini_file.h"

namespace z472 {
namespace {

constexpr const char* kSettingSection = "Setting";
constexpr const char* kActiveProfileKey = "ActiveProfile";
constexpr const char* kActivePageKey = "ActivePage";

// Adds one line to a multi-line reason text.
void AddReason(std::string* why, const std::string& line) {
    // A null `why` means the caller wants no reasons; later lines are joined with '\n' so each
    // replaced or failed file gets its own line.
    if (!why) return;
    if (!why->empty()) *why += '\n';
    *why += line;
}

// The last character position of a program field, which is always 0.
void ClearLastCharacter(ProgramField& field) {
    // With 1042 bytes per field, bytes 1040 and 1041 form the 521st UTF-16 unit; zeroing both
    // keeps the field terminated whatever the record held.
    field[ProfileRecord::kTextFieldBytes - 2] = 0;
    field[ProfileRecord::kTextFieldBytes - 1] = 0;
}

// The same file under another spelling: "." and ".." and repeated slashes resolved and links
// followed, or a hard link to it.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    // weakly_canonical also resolves paths that do not exist yet, so a spelling can match before
    // any file is created; equivalent then catches hard links, and any error it reports counts as
    // "not the same".
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea);
    const fs::path cb = fs::weakly_canonical(b, eb);
    if (!ea && !eb && ca == cb) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

// The blocks are copied with the sums they already carry; nothing is recomputed here.
void DeviceMirror::copyFrom(const ProfileRecord& record) {
    std::memcpy(&bytes[kSettingsOffset], record.settingsBlock().data(),
                ProfileRecord::kSettingsBlockBytes);
    std::memcpy(&bytes[kMatrixOffset], record.matrixBlock().data(),
                ProfileRecord::kMatrixBlockBytes);
    std::memcpy(&bytes[kActionsOffset], record.actionImages().data(),
                ProfileRecord::kActionImagesBytes);
}

// Without an external link, watch_ points at the store's own ownWatch_ list. The trailing '/' lets
// paths be formed by concatenation, e.g. "cfg" becomes "cfg/" and profile 0 becomes
// "cfg/Default1.Z472"; this must happen before LoadDeviceSettings builds the ini path.
ProfileStore::ProfileStore(std::string configFolder, ProgramWatchLink* watch)
    : folder_(std::move(configFolder)), watch_(watch ? watch : &ownWatch_) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    BuildDefaultProfiles(-1);
    LoadDeviceSettings();
}

void ProfileStore::SetProgramWatchLink(ProgramWatchLink* watch) {
    watch_ = watch ? watch : &ownWatch_;
}

const ProfilePrograms& ProfileStore::Programs() const {
    return watch_->Programs();
}

bool ProfileStore::ForEach(int index, int& first, int& last) {
    // -1 expands to all profiles 0..4; any other index outside 0..4 returns false so callers do
    // nothing.
    if (index == -1) {
        first = 0;
        last = kProfileCount - 1;
        return true;
    }
    if (index < 0 || index >= kProfileCount) return false;
    first = last = index;
    return true;
}

std::string ProfileStore::ProfileFilePath(int index) const {
    // An out-of-range index yields the folder itself, not a file name.
    if (index < 0 || index >= kProfileCount) return folder_;
    char name[32];
    // Index 2 gives "Default3.Z472".
    std::snprintf(name, sizeof name, "%s%d%s", "Default", index + 1, ".Z472");
    return folder_ + name;
}

bool ProfileStore::IsFreeProfilePath(const std::string& path) const {
    for (int j = 0; j < kProfileCount; ++j) {
        const std::string own = ProfileFilePath(j);
        // The plain text comparison comes first, so an exact match needs no filesystem access.
        if (path == own || SameFile(path, own)) return false;
    }
    return true;
}

void ProfileStore::LoadProfiles(int index, std::string* why) {
    int first, last;
    if (!ForEach(index, first, last)) return;
    for (int j = first; j <= last; ++j) {
        const std::string path = ProfileFilePath(j);
        // The read is capped at the record size, so an over-long file comes back as TooLarge and
        // is never parsed.
        const FileContents file = ReadFileLimited(path, ProfileRecord::kSize);
        std::string reason;
        if (file.status == ReadStatus::Ok) {
            if (auto record = ParseProfileRecord(file.bytes, &reason)) {
                // A good file is taken as it is and adds no reason line.
                profiles_[j] = *record;
                continue;
            }
            reason = path + ": " + reason;
        } else if (file.status == ReadStatus::TooLarge) {
            reason = path + ": longer than " + std::to_string(ProfileRecord::kSize) + " bytes";
        } else {
            reason = file.error;
        }
        // What the user made is never destroyed: a damaged file goes aside before the
        // defaults take its place.
        const bool existed = file.status != ReadStatus::Missing;
        // A missing file has nothing to keep aside, so no ".bad" copy is made and no note is
        // added.
        if (existed) KeepDamagedFile(path);
        profiles_[j] = BuildDefaultProfile(j);
        std::string saveWhy;
        // If the folder cannot be made, the short-circuit skips SaveOne and saveWhy holds the
        // folder's reason.
        const bool saved = EnsureConfigFolder(folder_, &saveWhy) && SaveOne(j, &saveWhy);
        // Example line: "<path>: longer than 11785 bytes; kept as <path>.bad; factory defaults
        // saved".
        reason += existed ? "; kept as " + path + ".bad" : "";
        reason += saved ? "; factory defaults saved" : "; factory defaults not saved: " + saveWhy;
        AddReason(why, reason);
    }
    // This runs after every load, even of one profile. activeProfile_ is always 0..4 because both
    // of its setters check the range.
    SyncProfilePrograms();
    const ProfileRecord& active = profiles_[activeProfile_];
    mirror_.copyFrom(active);
    // From here on, the saved repeat values are the active profile's and no longer -1.
    savedRepeatDelay_ = active.repeatDelay();
    savedRepeatSpeed_ = active.repeatSpeed();
}

bool ProfileStore::SaveOne(int j, std::string* why) {
    // The checksum is also updated in memory, so the record matches the bytes that were written.
    UpdateRecordChecksum(profiles_[j]);
    return SaveFileAtomic(ProfileFilePath(j), profiles_[j].bytes, why);
}

bool ProfileStore::SaveProfiles(int index, std::string* why) {
    int first, last;
    if (!ForEach(index, first, last)) {
        AddReason(why, "no profile " + std::to_string(index));
        return false;
    }
    bool ok = true;
    std::string folderWhy;
    // A folder failure does not stop the loop; each save still runs and adds its own reason.
    if (!EnsureConfigFolder(folder_, &folderWhy)) {
        AddReason(why, folderWhy);
        ok = false;
    }
    for (int j = first; j <= last; ++j) {
        std::string saveWhy;
        if (!SaveOne(j, &saveWhy)) {
            AddReason(why, saveWhy);
            ok = false;
        }
    }
    // The program list is synced even when a save failed, because the watch compares memory, not
    // the files.
    SyncProfilePrograms();
    return ok;
}

bool ProfileStore::ExportProfile(int index, const std::string& path, std::string* why) {
    // Resolve maps -1 to the shown profile; InRange rejects everything else.
    const int j = Resolve(index);
    if (!InRange(j)) {
        if (why) *why = "no profile " + std::to_string(index);
        return false;
    }
    // Refreshing the checksum is the only change an export makes to memory.
    UpdateRecordChecksum(profiles_[j]);
    return SaveFileAtomic(path, profiles_[j].bytes, why);
}

bool ProfileStore::ImportProfile(int index, const std::string& path, std::string* why) {
    const int j = Resolve(index);
    if (!InRange(j)) {
        if (why) *why = "no profile " + std::to_string(index);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // Files of any other size are rejected here, and this call fills `why` itself.
    if (!ReadExactSizeFile(path, ProfileRecord::kSize, bytes, why)) return false;
    std::string reason;
    auto record = ParseProfileRecord(bytes, &reason);
    if (!record) {
        if (why) *why = path + ": " + reason;
        return false;
    }
    // Only the record checksum was checked; block sums are not, and the profile is not saved to
    // disk.
    profiles_[j] = *record;
    SyncProfilePrograms();
    return true;
}

void ProfileStore::DeleteSettingsFiles() {
    // Each delete's result is ignored, so a missing file does not stop the rest.
    DeleteFile(DeviceSettingsPath());
    for (int j = 0; j < kProfileCount; ++j) {
        DeleteFile(ProfileFilePath(j));
        DeleteFile(ProfileFilePath(j) + ".bad");
    }
}

bool ProfileStore::ResetShownProfileFile(std::string* why) {
    // The index is always in range here, so a false return comes only from the folder or the
    // write.
    profiles_[shownProfile_] = BuildDefaultProfile(shownProfile_);
    return SaveProfiles(shownProfile_, why);
}

void ProfileStore::BuildDefaultProfiles(int index) {
    int first, last;
    if (!ForEach(index, first, last)) return;
    for (int j = first; j <= last; ++j) profiles_[j] = BuildDefaultProfile(j);
}

void ProfileStore::RefreshDerivedParts() {
    // The qualified name calls the free function for each record, not this member again.
    for (ProfileRecord& record : profiles_) z472::RefreshDerivedParts(record);
}

void ProfileStore::SyncProfilePrograms() {
    // The watch stays paused for the whole loop, so it never sees a half-copied path.
    watch_->SuspendWatch();
    ProfilePrograms& programs = watch_->Programs();
    for (int j = 0; j < kProfileCount; ++j) {
        ProgramField& entry = programs[j];
        // Zeroing the last unit before comparing makes a list entry equal to a record that differs
        // only there. After a copy it is zeroed again, since the record's own last unit may not be
        // 0.
        ClearLastCharacter(entry);
        const ByteSpan field = profiles_[j].programField();
        if (std::memcmp(entry.data(), field.data(), entry.size()) != 0) {
            std::memcpy(entry.data(), field.data(), entry.size());
            ClearLastCharacter(entry);
        }
    }
    watch_->ResumeWatch();
}

ProfileRecord* ProfileStore::Profile(int index) {
    const int j = Resolve(index);
    return InRange(j) ? &profiles_[j] : nullptr;
}

const ProfileRecord* ProfileStore::Profile(int index) const {
    const int j = Resolve(index);
    return InRange(j) ? &profiles_[j] : nullptr;
}

std::optional<MacroRecord> ProfileStore::GetKeyAssignment(int key, int profile) const {
    const ProfileRecord* record = Profile(profile);
    // An out-of-range key gives nullopt here rather than the empty record that keyRecord would
    // return.
    if (!record || key < 0 || key >= ProfileRecord::kKeyCount) return std::nullopt;
    return record->keyRecord(key);
}

std::optional<std::u16string> ProfileStore::GetLaunchProgram(int slot, std::uint8_t* slotOut,
                                                             int profile) const {
    const ProfileRecord* record = Profile(profile);
    if (!record || slot < 0 || slot >= ProfileRecord::kSlotCount) return std::nullopt;
    // `slotOut` is written only on success and just repeats the slot.
    if (slotOut) *slotOut = static_cast<std::uint8_t>(slot);
    return record->launchProgram(slot);
}

std::optional<std::u16string> ProfileStore::GetSendString(int slot, std::uint8_t* slotOut,
                                                          int profile) const {
    const ProfileRecord* record = Profile(profile);
    if (!record || slot < 0 || slot >= ProfileRecord::kSlotCount) return std::nullopt;
    if (slotOut) *slotOut = static_cast<std::uint8_t>(slot);
    return record->sendString(slot);
}

std::optional<std::u16string> ProfileStore::GetProfileName(int profile,
                                                           std::u16string* programOut) const {
    const ProfileRecord* record = Profile(profile);
    if (!record) {
        if (programOut) programOut->clear();
        return std::nullopt;
    }
    if (programOut) *programOut = record->program();
    return record->name();
}

void ProfileStore::SetShownProfile(int index) {
    // Out-of-range indices are ignored without any report.
    if (InRange(index)) shownProfile_ = index;
}

void ProfileStore::SetSavedProfile(int index) {
    if (InRange(index)) savedProfile_ = index;
}

void ProfileStore::SetActivePage(int page) {
    if (page >= 0 && page < kPageCount) activePage_ = page;
}

void ProfileStore::LoadDeviceSettings() {
    const std::string ini = DeviceSettingsPath();
    int active = ReadIniInt(ini, kSettingSection, kActiveProfileKey, 0, false);
    // Any stored value outside 0..4 falls back to profile 0.
    if (!InRange(active)) active = 0;
    int page = ReadIniInt(ini, kSettingSection, kActivePageKey, kDefaultActivePage, false);
    if (page < 0 || page >= kPageCount) page = kDefaultActivePage;
    // All three profile indices start equal after a load.
    activeProfile_ = savedProfile_ = shownProfile_ = active;
    activePage_ = page;
}

bool ProfileStore::SaveDeviceSettings(std::string* why) {
    if (!EnsureConfigFolder(folder_, why)) return false;
    const std::string ini = DeviceSettingsPath();
    // Both keys go into the file in one atomic save: with one save per key, a crash or a
    // full disk between the two left the new profile beside the old page.
    std::string reason;
    // Loading the existing file first keeps its other keys and sections.
    std::optional<IniFile> file = IniFile::Load(ini, &reason);
    if (!file) {
        // Only a missing file is started afresh; an unreadable or oversized one is left alone.
        if (FileExists(ini)) {
            if (why) *why = "cannot write " + ini + ": " + reason;
            return false;
        }
        // Only a missing file starts as an empty ini.
        file.emplace();
    }
    file->setValue(kSettingSection, kActiveProfileKey, std::to_string(activeProfile_));
    file->setValue(kSettingSection, kActivePageKey, std::to_string(activePage_));
    if (file->save(ini, &reason)) return true;
    if (why) *why = reason;  // names the file and the cause
    return false;
}

bool ProfileStore::SetActiveProfile(int index, std::string* why) {
    const int j = Resolve(index);
    if (!InRange(j)) {
        if (why) *why = "no profile " + std::to_string(index);
        return false;
    }
    // The active profile changes in memory even when the save that follows fails; the call then
    // returns false.
    activeProfile_ = j;
    return SaveDeviceSettings(why);
}

void ProfileStore::SetSavedRepeat(std::int32_t delay, std::int32_t speed) {
    // The values are stored without any range check.
    savedRepeatDelay_ = delay;
    savedRepeatSpeed_ = speed;
}

}  // namespace z472
