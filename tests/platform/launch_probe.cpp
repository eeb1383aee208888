// A program for the launch tests: writes how it was started to the file named by
// $Z472_PROBE_OUT, so a test sees exactly what a launcher passed. The record is
// NUL-separated: the argument count, every argument from argv[0] on, and the working
// folder. It is written to a temporary name and renamed, so a test that sees the file sees
// all of it. Copied under a name with spaces and shell metacharacters it is the launched
// program; copied as "xdg-open" it is the desktop's default handler.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("Z472_PROBE_OUT");
    if (!out) return 1;
    std::string record = std::to_string(argc);
    record += '\0';
    for (int i = 0; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    char cwd[4096];
    record += ::getcwd(cwd, sizeof cwd) ? cwd : "?";
    record += '\0';

    const std::string temp = std::string(out) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
    return std::rename(temp.c_str(), out) == 0 ? 0 : 1;
}
