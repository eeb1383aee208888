// Campaigns against the program's saves, through the program's own stores:
//
//   save_campaign kill [--kills N] [--kinds K,K..] [--seed S] [--folder DIR]
//     A child process saves one kind of file in a tight loop (generation after generation) and
//     is killed with SIGKILL after a random delay; then every file of the configuration folder
//     must hold the old or the new generation, valid for the program's loader. N kills per
//     kind (default 1000).
//   save_campaign disk-full [--kinds K,K..]
//     (root) A small tmpfs in a private mount namespace is filled up; every save that does not
//     fit must fail, say why, leave the old file whole and leave no temporary file behind.
//
// Exit status 0 when every check held, 1 when one failed, 77 when the campaign cannot run here
// (disk-full without root or mount namespaces), 2 for a wrong command line.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file_io.h"
#include "save_kinds.h"

using namespace z472;
using namespace z472::reliability;

namespace {

struct Options {
    std::string mode;
    int kills = 1000;
    std::vector<SaveKind> kinds{std::begin(kAllSaveKinds), std::end(kAllSaveKinds)};
    std::uint64_t seed = 0;
    std::string folder;
};

// What the child tells the parent, in memory shared across fork().
struct ChildState {
    std::atomic<int> ready{0};            // the store is built; saves start now
    std::atomic<std::uint64_t> gen{0};    // the generation being saved (or last saved)
    std::atomic<int> inSave{0};           // 1 from just before a save to just after it
    std::atomic<std::uint64_t> saved{0};  // the last generation whose save returned true
    std::atomic<std::uint64_t> count{0};  // saves finished by this child
    char failure[512] = {};               // why a save returned false (the child then ends)
};

bool Fail(const std::string& text) {
    std::fprintf(stderr, "FAIL: %s\n", text.c_str());
    return false;
}

std::string MakeTempFolder(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/z472-" + what + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return {};
    return tmpl + "/";
}

void RemoveTree(const std::string& path) {
    const std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

// Every kind at generation `gen`, saved normally.
bool SaveAllKinds(const std::string& folder, std::uint64_t gen) {
    for (SaveKind kind : kAllSaveKinds) {
        std::string why;
        if (!SaveGeneration(kind, folder, gen, &why) || !HoldsGeneration(kind, folder, gen, &why))
            return Fail(std::string("setting up ") + SaveKindName(kind) + ": " + why);
    }
    return true;
}

// The kinds other than `busy` must still hold their generation 0 whole.
bool OthersUntouched(SaveKind busy, const std::string& folder, std::string* why) {
    for (SaveKind other : kAllSaveKinds)
        if (other != busy && !HoldsGeneration(other, folder, 0, why)) return false;
    return true;
}

struct KillFigures {
    int kills = 0;
    int inSave = 0;        // the kill came while a save call was running
    int midWrite = 0;      // ... and left its temporary file: the new content was being written
    int betweenSaves = 0;  // the kill came between two saves (the last one must be complete)
    int old = 0, fresh = 0, bad = 0;
    std::uint64_t saves = 0;
    double saveMicros = 0;
};

// Mean time of one save of `kind`, from a run in this process; the folder then holds `gen`.
double CalibrateSave(SaveKind kind, const std::string& folder, std::uint64_t& gen) {
    GenerationSaver saver(kind, folder);
    const int n = 40;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        std::string why;
        if (!saver.Save(++gen, &why)) Fail("calibration save: " + why);
    }
    const auto us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
    return us.count() / n;
}

bool KillCampaign(SaveKind kind, const std::string& base, int kills, std::mt19937_64& rng,
                  KillFigures& fig) {
    const std::string folder = base + SaveKindName(kind) + ".d/";
    std::string why;
    if (!EnsureFolder(folder, 0700, &why)) return Fail(why);
    if (!SaveAllKinds(folder, 0)) return false;
    std::uint64_t current = 0;  // the generation of `kind` the folder holds
    // The busy kind starts its own numbers high, so that its generation 0 (which the other
    // kinds keep) is never mistaken for its own old content.
    current = 1000;
    if (!SaveGeneration(kind, folder, current, &why)) return Fail(why);
    fig.saveMicros = CalibrateSave(kind, folder, current);
    // Kills spread over the child's start and its first few saves.
    std::uniform_int_distribution<int> delayUs(0, static_cast<int>(fig.saveMicros * 4) + 200);

    auto* shared = static_cast<ChildState*>(::mmap(
        nullptr, sizeof(ChildState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) return Fail("mmap");
    bool ok = true;
    std::size_t tempSeen = LeftoverTemporaryFiles(folder).size();
    for (int k = 0; k < kills && ok; ++k) {
        new (shared) ChildState();
        shared->gen = current;
        shared->saved = current;
        const pid_t pid = ::fork();
        if (pid < 0) return Fail("fork");
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a campaign that was stopped
            GenerationSaver saver(kind, folder);
            shared->ready = 1;
            for (std::uint64_t g = current + 1;; ++g) {
                shared->gen = g;
                shared->inSave = 1;
                std::string reason;
                const bool saved = saver.Save(g, &reason);
                if (!saved) {
                    std::snprintf(shared->failure, sizeof shared->failure, "%s", reason.c_str());
                    ::_exit(3);
                }
                // `saved` before `inSave` drops: a kill between the two still counts as in
                // the save, whose new content is then there.
                shared->saved = g;
                shared->inSave = 0;
                shared->count.fetch_add(1);
            }
        }
        while (!shared->ready.load()) {
            int status;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return Fail("the saving child ended early");
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++fig.kills;
        fig.saves += shared->count.load();
        if (!WIFSIGNALED(status)) {
            ok = Fail(std::string(SaveKindName(kind)) +
                      ": the child ended by itself: " + shared->failure);
            break;
        }
        const std::uint64_t g = shared->gen.load();
        const bool inSave = shared->inSave.load() != 0;
        const std::size_t temps = LeftoverTemporaryFiles(folder).size();
        const bool leftTemp = temps > tempSeen;
        tempSeen = temps;

        FileState state;
        if (inSave) {
            ++fig.inSave;
            if (leftTemp) ++fig.midWrite;
            state = CheckGeneration(kind, folder, g, &why);
        } else {
            // Between saves: the last save returned, so its content must be there whole.
            ++fig.betweenSaves;
            state = HoldsGeneration(kind, folder, shared->saved.load(), &why) ? FileState::New
                                                                              : FileState::Bad;
        }
        switch (state) {
            case FileState::Old:
                ++fig.old;
                current = g - 1;
                break;
            case FileState::New:
                ++fig.fresh;
                current = inSave ? g : shared->saved.load();
                break;
            case FileState::Bad:
                ++fig.bad;
                break;
        }
        if (state == FileState::Bad) {
            ok = Fail(std::string(SaveKindName(kind)) + " after kill " + std::to_string(k + 1) +
                      " (generation " + std::to_string(g) + "): " + why);
            break;
        }
        if (!OthersUntouched(kind, folder, &why)) {
            ok = Fail("a save of " + std::string(SaveKindName(kind)) +
                      " changed another file: " + why);
            break;
        }
        // The five profiles are five saves; a kill between two of them leaves some files new
        // and some old, each whole. The next child starts from one generation again.
        if (kind == SaveKind::Profiles && !HoldsGeneration(kind, folder, current, nullptr)) {
            if (!SaveGeneration(kind, folder, g, &why)) return Fail(why);
            current = g;
        }
    }
    ::munmap(shared, sizeof(ChildState));
    return ok;
}

int RunKill(const Options& opt) {
    const bool ownFolder = opt.folder.empty();
    std::string base = ownFolder ? MakeTempFolder("save-kill") : opt.folder;
    if (base.empty()) return Fail("no temporary folder"), 1;
    if (base.back() != '/') base += '/';
    std::uint64_t seed = opt.seed ? opt.seed : std::random_device{}();
    std::mt19937_64 rng(seed);
    std::printf("kill campaign: %d kills per kind, seed %llu, folder %s\n", opt.kills,
                static_cast<unsigned long long>(seed), base.c_str());
    std::printf("%-22s %6s %8s %9s %9s %6s %6s %4s %10s %9s\n", "kind", "kills", "in save",
                "mid-write", "between", "old", "new", "bad", "saves", "save us");
    bool ok = true;
    for (SaveKind kind : opt.kinds) {
        KillFigures fig;
        const bool kindOk = KillCampaign(kind, base, opt.kills, rng, fig);
        std::printf("%-22s %6d %8d %9d %9d %6d %6d %4d %10llu %9.0f\n", SaveKindName(kind),
                    fig.kills, fig.inSave, fig.midWrite, fig.betweenSaves, fig.old, fig.fresh,
                    fig.bad, static_cast<unsigned long long>(fig.saves), fig.saveMicros);
        const std::string folder = base + SaveKindName(kind) + ".d/";
        std::printf("  temporary files left in the folder by killed saves: %zu (never read)\n",
                    LeftoverTemporaryFiles(folder).size());
        ok = ok && kindOk;
    }
    if (ownFolder && ok) RemoveTree(base);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

// --- disk full -------------------------------------------------------------------------------

std::uint64_t FreeBytes(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Fills the file system of `folder` with one file until nothing more fits, then gives back
// `leaveBytes` (rounded to whole pages by the file system).
bool FillUp(const std::string& fillerPath, std::uint64_t leaveBytes) {
    const int fd = ::open(fillerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Fail("cannot create the filler");
    std::vector<char> chunk(4096, 'x');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n <= 0) break;
        size += n;
    }
    for (;;) {  // the last partial page
        const ssize_t n = ::write(fd, chunk.data(), 1);
        if (n <= 0) break;
        size += n;
    }
    if (leaveBytes > 0) {
        const off_t keep =
            size > static_cast<off_t>(leaveBytes) ? size - static_cast<off_t>(leaveBytes) : 0;
        if (::ftruncate(fd, keep) != 0) return ::close(fd), Fail("ftruncate");
    }
    ::close(fd);
    return true;
}

struct DiskFullRow {
    std::string kind;
    bool saved = false;
    std::string why;
    bool oldWhole = false;  // failed and the old generation is there whole
    bool newWhole = false;  // saved and the new generation is there whole
    std::size_t temps = 0;
};

bool DiskFullScenario(const std::string& mountPoint, const std::string& folder,
                      std::uint64_t leaveBytes, const std::vector<SaveKind>& kinds) {
    bool ok = SaveAllKinds(folder, 0);
    const std::string filler = mountPoint + "filler";
    ok = ok && FillUp(filler, leaveBytes);
    std::printf("\nfree space left: %llu bytes (asked %llu)\n",
                static_cast<unsigned long long>(FreeBytes(mountPoint)),
                static_cast<unsigned long long>(leaveBytes));
    std::printf("%-22s %-7s %-9s %-5s %s\n", "kind", "result", "file", "temps",
                "reason the caller gets");
    for (SaveKind kind : kinds) {
        DiskFullRow row;
        row.kind = SaveKindName(kind);
        row.saved = SaveGeneration(kind, folder, 1, &row.why);
        std::string why;
        if (row.saved)
            row.newWhole = HoldsGeneration(kind, folder, 1, &why);
        else
            row.oldWhole = HoldsGeneration(kind, folder, 0, &why);
        row.temps = LeftoverTemporaryFiles(folder).size();
        std::printf("%-22s %-7s %-9s %-5zu %s\n", row.kind.c_str(), row.saved ? "saved" : "failed",
                    row.saved ? (row.newWhole ? "new" : "BAD") : (row.oldWhole ? "old" : "BAD"),
                    row.temps, row.saved ? "" : row.why.c_str());
        if (!row.saved && row.why.empty()) ok = Fail(row.kind + ": failed without a reason");
        if (!row.saved && !row.oldWhole)
            ok = Fail(row.kind + ": the old file is not whole: " + why);
        if (row.saved && !row.newWhole) ok = Fail(row.kind + ": reported saved but " + why);
        if (row.temps != 0) ok = Fail(row.kind + ": a temporary file was left behind");
        if (leaveBytes == 0 && row.saved) ok = Fail(row.kind + ": saved on a full file system?");
        if (!OthersUntouched(kind, folder, &why)) ok = Fail(why);
        // Put the kind back to generation 0 with room to spare, for the kinds that follow.
        ::truncate(filler.c_str(), 0);
        if (row.saved || !row.oldWhole) ok = SaveGeneration(kind, folder, 0, &why) && ok;
        ok = FillUp(filler, leaveBytes) && ok;
    }
    ::unlink(filler.c_str());
    // With room again every save goes through.
    for (SaveKind kind : kinds) {
        std::string why;
        if (!SaveGeneration(kind, folder, 1, &why) || !HoldsGeneration(kind, folder, 1, &why))
            ok = Fail(std::string(SaveKindName(kind)) + " with room again: " + why);
    }
    return ok;
}

int RunDiskFull(const Options& opt) {
    if (::geteuid() != 0) {
        std::printf("SKIP: the disk-full campaign mounts a small tmpfs and needs root\n");
        return 77;
    }
    // A private mount namespace: the mount goes away with this process whatever happens.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::printf("SKIP: no private mount namespace here (%s)\n", std::strerror(errno));
        return 77;
    }
    const std::string mountPoint = MakeTempFolder("disk-full");
    if (mountPoint.empty()) return Fail("no temporary folder"), 1;
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0) {
        std::printf("SKIP: cannot mount a tmpfs (%s)\n", std::strerror(errno));
        RemoveTree(mountPoint);
        return 77;
    }
    const std::string folder = mountPoint + "config/";
    std::string why;
    bool ok = EnsureFolder(folder, 0700, &why) || Fail(why);
    std::printf("disk-full campaign on a 512 KiB tmpfs at %s\n", mountPoint.c_str());
    // Nothing free, then one page free: the small files fit in a page, the profiles
    // (11785 bytes) and the macro store (30004 bytes) do not.
    ok = ok && DiskFullScenario(mountPoint, folder, 0, opt.kinds);
    ok = ok && DiskFullScenario(mountPoint, folder, 4096, opt.kinds);
    ::umount(mountPoint.c_str());
    RemoveTree(mountPoint);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

bool ParseOptions(int argc, char** argv, Options& opt) {
    if (argc < 2) return false;
    opt.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--kills") {
            opt.kills = std::atoi(value.c_str());
        } else if (arg == "--seed") {
            opt.seed = std::strtoull(value.c_str(), nullptr, 10);
        } else if (arg == "--folder") {
            opt.folder = value;
        } else if (arg == "--kinds") {
            opt.kinds.clear();
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t comma = value.find(',', start);
                const std::string name = value.substr(start, comma - start);
                SaveKind kind;
                if (!SaveKindFromName(name, kind)) return false;
                opt.kinds.push_back(kind);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else {
            return false;
        }
    }
    return opt.kills > 0 && (opt.mode == "kill" || opt.mode == "disk-full");
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseOptions(argc, argv, opt)) {
        std::fprintf(
            stderr,
            "usage: save_campaign kill [--kills N] [--kinds K,..] [--seed S] [--folder DIR]\n"
            "       save_campaign disk-full [--kinds K,..]\n"
            "kinds: profiles config_Z472.ini config_main.ini macro.zep lightSyncData.bin "
            "customDefineColor.txt\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return opt.mode == "kill" ? RunKill(opt) : RunDiskFull(opt);
}
