// The single-instance lock file: the running instance holds an exclusive flock on it for
// its whole life and keeps its process id in it as text, so that "Destroy" knows which
// process to end. The text is outside data (any program of the user can write the file), so
// it is parsed strictly, and a process id read from it is trusted only when the kernel's
// lock table shows that process holding the lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace z472 {

// The largest process id Linux hands out (PID_MAX_LIMIT on 64-bit systems).
inline constexpr int kMaxProcessId = 4194304;

// "1234\n".
std::string InstanceLockText(int pid);

// The process id of a lock file: decimal digits (no sign, no leading zero) and at most one
// '\n' after them, in 1..kMaxProcessId. None for anything else (an empty file, a half-written
// one, a number out of range, trailing text).
std::optional<int> ParseInstanceLockPid(ByteSpan text);

// The processes the kernel's lock table (the text of /proc/locks) shows holding an
// exclusive flock on the file with inode number `inode`. Lines of other lock kinds, of
// processes waiting for a lock ("->") and malformed lines are skipped.
std::vector<int> FlockWritersOfInode(std::string_view procLocks, std::uint64_t inode);

}  // namespace z472
