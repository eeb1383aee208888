/*
 * Bounded reads, atomic saves and small folder helpers built directly on POSIX calls.
 * ReadFileLimited is the one reader, and ReadExactSizeFile narrows it to a single allowed size.
 * SaveFileAtomic writes a mkstemp file beside the resolved target, flushes it and renames it over
 * the target. RemoveSaveLeftovers recognises those temporary names when a save never reached its
 * rename. Failures are reported as text through optional `why` pointers, built from errno at the
 * point of failure.
 */
#include "core/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace z472 {
namespace {

// Reads errno itself, so it must be called before anything else can change errno.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Gives the folder part of a path: "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// write may take fewer bytes than asked. The loop resumes where it stopped, retries on EINTR and
// fails on any other error.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file a save really replaces: the target of a symbolic link, else the path itself.
std::string ResolveSaveTarget(const std::string& path) {
    struct stat st {};
    // lstat sees the link itself. realpath resolves the whole chain to an absolute path when the
    // final target exists.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(path.c_str(), buf)) return buf;
        // A dangling link: write where it points.
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n > 0) {
            buf[n] = 0;
            std::string target(buf);
            // A relative link target is taken against the link's own folder: link "cfg/a" pointing
            // at "b" gives "cfg/b".
            if (target[0] != '/') target = FolderOf(path) + "/" + target;
            return target;
        }
    }
    // When the path is not a link, or the link could not be read, the path itself is the target.
    return path;
}

}  // namespace

FileContents ReadFileLimited(const std::string& path, std::size_t maxBytes) {
    FileContents result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR, where a path component is a file, also counts as missing.
        result.status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing
                                                               : ReadStatus::Error;
        result.error = errno == ENOENT ? path + ": no such file" : ErrnoText("cannot open", path);
        return result;
    }
    struct stat st {};
    // Folders, devices and pipes are refused, keeping the default status Error.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = path + ": not a regular file";
        ::close(fd);
        return result;
    }
    // Read one byte more than allowed so that a file that grew since fstat is still caught.
    std::vector<std::uint8_t> buf;
    std::size_t want = maxBytes + 1;
    // The first buffer is sized from fstat plus one, capped at maxBytes + 1. A 100-byte file with
    // maxBytes 4096 starts with 101 bytes.
    if (static_cast<std::uint64_t>(st.st_size) < want) want = static_cast<std::size_t>(st.st_size) + 1;
    buf.resize(want);
    std::size_t got = 0;
    for (;;) {
        // When the buffer is full, it either already holds more than maxBytes, which ends reading,
        // or doubles up to maxBytes + 1. So a file that reports size 0 or grows is never read
        // further than that.
        if (got == buf.size()) {
            if (got > maxBytes) break;
            buf.resize(std::min(buf.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = ErrnoText("cannot read", path);
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // got can exceed maxBytes by one byte at most, which is enough to tell TooLarge.
    if (got > maxBytes) {
        result.status = ReadStatus::TooLarge;
        result.error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
        return result;
    }
    buf.resize(got);
    result.bytes = std::move(buf);
    result.status = ReadStatus::Ok;
    return result;
}

bool ReadExactSizeFile(const std::string& path, std::size_t size, std::vector<std::uint8_t>& out,
                       std::string* why) {
    // With the limit set to size, TooLarge means longer than size. A shorter file comes back Ok
    // and is caught by the length test.
    FileContents file = ReadFileLimited(path, size);
    if (file.status == ReadStatus::TooLarge) {
        if (why) *why = path + ": longer than " + std::to_string(size) + " bytes";
        return false;
    }
    if (file.status != ReadStatus::Ok) {
        if (why) *why = file.error;
        return false;
    }
    if (file.bytes.size() != size) {
        if (why)
            *why = path + ": " + std::to_string(file.bytes.size()) + " bytes, expected " +
                   std::to_string(size);
        return false;
    }
    out = std::move(file.bytes);
    return true;
}

bool SaveFileAtomic(const std::string& requestedPath, ByteSpan bytes, std::string* why) {
    // The target is resolved first, so the temporary lies in the target's own folder and the
    // rename replaces the file, not the link.
    const std::string path = ResolveSaveTarget(requestedPath);
    const std::string folder = FolderOf(path);
    std::string tmpl = path + ".tmp-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so tmpl then holds the real temporary name used by
    // unlink and rename.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (why) *why = ErrnoText("cannot create a file in", folder);
        return false;
    }
    // Closes and removes the temporary, so the old file stays as it was.
    auto fail = [&](const std::string& what) {
        if (why) *why = ErrnoText(what, path);
        ::close(fd);
        ::unlink(tmpl.c_str());
        return false;
    };
    struct stat old {};
    mode_t mode;
    if (::stat(path.c_str(), &old) == 0) {
        // Keeps the permission and special bits of the existing file. The file-type bits are
        // masked off.
        mode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put back at once. With
        // umask 022, a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Set explicitly because mkstemp creates the file with owner-only permissions.
    if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of");
    if (!WriteAll(fd, bytes.data(), bytes.size())) return fail("cannot write");
    // Flushed before the rename, so the new contents are on disk before the name points at them.
    if (::fsync(fd) != 0) return fail("cannot flush");
    // After a failed close the descriptor must not be closed again, so fail is not used here.
    if (::close(fd) != 0) {
        if (why) *why = ErrnoText("cannot close", path);
        ::unlink(tmpl.c_str());
        return false;
    }
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        if (why) *why = ErrnoText("cannot replace", path);
        ::unlink(tmpl.c_str());
        return false;
    }
    // Best effort: if the folder cannot be opened or flushed, a save whose rename succeeded still
    // succeeds.
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);  // the rename itself reaches the disk
        ::close(dirfd);
    }
    return true;
}

namespace {

// "NAME.tmp-XXXXXX" with a non-empty NAME and the six letters or digits mkstemp puts there.
bool IsSaveLeftoverName(std::string_view name) {
    constexpr std::string_view kMark = ".tmp-";
    constexpr std::size_t kRandom = 6;
    // At least one name character must come before the mark. ".tmp-abc123" alone is 11 characters
    // and is rejected.
    if (name.size() <= kMark.size() + kRandom) return false;
    // For "a.ini.tmp-Ab12Cd" (16 characters) the mark starts at 16 - 6 - 5 = 5.
    const std::size_t mark = name.size() - kRandom - kMark.size();
    if (name.substr(mark, kMark.size()) != kMark) return false;
    return std::all_of(name.end() - kRandom, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

int RemoveSaveLeftovers(const std::string& folder, int minAgeSeconds) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that is missing or cannot be read removes nothing.
    if (!dir) return 0;
    const int dirfd = ::dirfd(dir);
    // Files changed after this time count as saves still running. With minAgeSeconds 600, anything
    // changed in the last ten minutes is spared.
    const std::time_t latest = std::time(nullptr) - minAgeSeconds;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsSaveLeftoverName(entry->d_name)) continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link report itself, so the S_ISREG test skips links.
        if (::fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_mtime > latest) continue;
        if (::unlinkat(dirfd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

void KeepDamagedFile(const std::string& path) {
    struct stat st {};
    // Only a regular file is moved. rename overwrites an existing .bad, and a failed rename is
    // ignored.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ::rename(path.c_str(), (path + ".bad").c_str());
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool EnsureFolder(const std::string& path, unsigned mode, std::string* why) {
    if (path.empty()) {
        if (why) *why = "empty folder name";
        return false;
    }
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        if (why) *why = p + ": exists and is not a folder";
        return false;
    }
    const std::string parent = FolderOf(p);
    // Missing parents are created first, recursively, with 0755 rather than `mode`. The recursion
    // stops where the parent equals the path.
    if (parent != p && !EnsureFolder(parent, 0755, why)) return false;
    // EEXIST is not treated as a failure, for instance when the folder appeared after the stat
    // above.
    if (::mkdir(p.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        if (why) *why = ErrnoText("cannot create folder", p);
        return false;
    }
    ::chmod(p.c_str(), static_cast<mode_t>(mode));  // mkdir applies the umask; we want exactly mode
    return true;
}

}  // namespace z472
