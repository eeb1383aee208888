// The cost of turning a Wayland app_id into a program (core/desktop_entry.h), as the
// foreign-toplevel watch pays it at each focus change, over ENTRIES desktop entries in a
// temporary folder (a full desktop installs 200 to 400). Against a floor measured in the same
// run: reading the same files without parsing them (what any lookup that looks at every entry
// costs at least). The cases: an app_id that is an entry's id (found in the first pass), one
// that matches nothing (every rule tried: the worst case), and the floor.
//   app_id_bench [ENTRIES]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/desktop_entry.h"
#include "core/file_io.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MedianMs(const std::function<void()>& run, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    std::string tmpl = (fs::temp_directory_path() / "z472-appid-XXXXXX").string();
    const fs::path root = ::mkdtemp(tmpl.data());
    fs::create_directories(root / "applications");
    fs::create_directories(root / "bin");
    z472::DesktopEntrySearch search;
    search.applicationFolders = {(root / "applications").string()};
    search.path = {(root / "bin").string(), "/usr/bin"};
    std::vector<std::string> files;
    for (int i = 0; i < entries; ++i) {
        const std::string name = "org.example.App" + std::to_string(i);
        const fs::path program = root / "bin" / ("app" + std::to_string(i));
        std::ofstream(program) << "#!/bin/sh\n";
        ::chmod(program.c_str(), 0755);
        const fs::path file = root / "applications" / (name + ".desktop");
        // A typical entry: names in several languages, a comment, categories, actions.
        std::ofstream out(file);
        out << "[Desktop Entry]\nType=Application\nName=App " << i << "\n";
        for (const char* lang : {"de", "fr", "es", "it", "ja", "zh_CN", "ru", "pt_BR"})
            out << "Name[" << lang << "]=App " << i << "\nComment[" << lang
                << "]=Does things with files and pictures\n";
        out << "Exec=app" << i << " %U\nIcon=app" << i
            << "\nCategories=Utility;Graphics;\nStartupWMClass=AppWindow" << i
            << "\n[Desktop Action new]\nName=New\nExec=app" << i << " --new\n";
        files.push_back(file.string());
    }
    const int rounds = 31;
    const double floor = MedianMs(
        [&] {
            for (const std::string& file : files) (void)z472::ReadFileLimited(file, 256 * 1024);
        },
        rounds);
    std::string found;
    const double byId = MedianMs(
        [&] {
            found = z472::ProgramForAppId("org.example.App" + std::to_string(entries / 2), search);
        },
        rounds);
    if (found.empty()) std::fprintf(stderr, "app_id_bench: the entry was not found\n");
    const double none =
        MedianMs([&] { found = z472::ProgramForAppId("no.such.program", search); }, rounds);
    if (!found.empty()) std::fprintf(stderr, "app_id_bench: an unknown app_id matched\n");
    std::printf("%d desktop entries, median of %d rounds:\n", entries, rounds);
    std::printf("  reading the files (floor)        %8.3f ms\n", floor);
    std::printf("  app_id = an entry's id           %8.3f ms  (%.2f x floor)\n", byId,
                byId / floor);
    std::printf("  app_id that matches nothing      %8.3f ms  (%.2f x floor)\n", none,
                none / floor);
    fs::remove_all(root);
    return 0;
}
