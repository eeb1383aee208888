// File access shared by every store of the program. Reads are bounded (a file is never
// read past the size its format allows), saves are atomic (temporary file in the same
// folder, fsync, rename, fsync of the folder), so a crash, a full disk or a pulled plug
// leaves either the old or the new file, never a torn one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace z472 {

enum class ReadStatus { Ok, Missing, TooLarge, Error };

struct FileContents {
    ReadStatus status = ReadStatus::Error;
    std::vector<std::uint8_t> bytes;  // the whole file when status is Ok
    std::string error;                // why it could not be read (empty when Ok)
};

// Reads a whole regular file of at most maxBytes bytes. A larger file is not read
// (TooLarge), so a damaged or hostile file never makes the program allocate without bound.
FileContents ReadFileLimited(const std::string& path, std::size_t maxBytes);

// Reads a file that must be exactly `size` bytes long (the fixed-size records). Returns
// false with a reason ("missing", "11786 bytes, expected 11785", ...) otherwise.
bool ReadExactSizeFile(const std::string& path, std::size_t size, std::vector<std::uint8_t>& out,
                       std::string* why);

// Replaces `path` atomically with `bytes`. A symbolic link is followed, so the file it
// points to is replaced and the link is kept. A new file gets mode 0666 minus the umask; an
// existing file keeps its mode. Returns false with the reason when anything fails; the
// old file is then untouched.
[[nodiscard]] bool SaveFileAtomic(const std::string& path, ByteSpan bytes, std::string* why);

// Removes what saves killed half-way left in `folder` (not its subfolders): regular files
// named "NAME.tmp-XXXXXX" as SaveFileAtomic makes them, last changed at least
// `minAgeSeconds` ago (a save of another process that is running now is never touched).
// Links, folders and other names are left alone. Returns how many were removed.
int RemoveSaveLeftovers(const std::string& folder, int minAgeSeconds);

// Moves a damaged file aside to path + ".bad" (replacing an older .bad), so that a load
// that falls back to defaults never destroys what the user made. Nothing happens when the
// file does not exist.
void KeepDamagedFile(const std::string& path);

bool FileExists(const std::string& path);
bool DeleteFile(const std::string& path);

// Creates the folder and its missing parents. A folder created here gets `mode`.
[[nodiscard]] bool EnsureFolder(const std::string& path, unsigned mode, std::string* why);

}  // namespace z472
