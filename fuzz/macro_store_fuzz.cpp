// The macro store: the parser must accept exactly the images it writes back byte for byte,
// listing never yields a name longer than 15 characters, and adoption of key records taken
// from the input keeps the store and its file consistent.
//
// Input: a macro.zep image (30004 bytes) followed by key records of 300 bytes to adopt, or,
// when shorter, 300-byte records of which the first half fill the store and the rest are
// adopted. The store file lives in a temporary folder (in /dev/shm when there is one).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/macro_store.h"

using namespace z472;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Folder {
    std::string path;
    Folder() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(base) + "/z472-macro-store-fuzz-XXXXXX";
        Check(::mkdtemp(tmpl.data()) != nullptr);
        path = tmpl + "/";
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& TempFolder() {
    static Folder folder;
    return folder.path;
}

void WriteFile(const std::string& path, ByteSpan bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
}

void CheckListing(const MacroStore& store) {
    Check(store.count() >= 0 && store.count() <= MacroStore::kMaxMacros);
    for (int i = 0; i < store.count(); ++i)
        Check(store.entry(i).size() <= MacroRecord::kMaxNameChars);
}

bool SameEvents(const MacroRecord& a, const MacroRecord& b) {
    const KeyAction x = a.action(), y = b.action();
    if (x.wordCount() != y.wordCount()) return false;
    for (std::size_t i = 0; i < x.wordsInUse(); ++i)
        if (x.word(i) != y.word(i)) return false;
    return true;
}

bool HasMacro(const MacroStore& store, const MacroRecord& record) {
    const std::u16string name = MacroName(record);
    for (int i = 0; i < store.count(); ++i)
        if (store.entry(i) == name && SameEvents(store.slot(i), record)) return true;
    return false;
}

void CheckFileOnDisk(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    Check(ReadExactSizeFile(path, MacroStoreImage::kSize, bytes, nullptr));
    Check(ValidateStoreImage(bytes, nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan input(data, size);
    MacroStoreImage image;
    std::string why;
    if (ParseStoreImage(input, image, &why)) {
        Check(SerializeStoreImage(image) == image.bytes);
        Check(std::memcmp(image.bytes.data(), data, size) == 0);
        for (std::size_t i = 0; i < image.count(); ++i)
            Check(MacroName(image.slot(i)).size() <= MacroRecord::kMaxNameChars);
    } else {
        Check(!why.empty());
    }

    // Build a well-formed store from the input and adopt the records that follow it.
    image = MacroStoreImage();
    std::vector<MacroRecord> records;
    auto recordAt = [&](std::size_t offset) {
        MacroRecord r;
        std::memcpy(r.bytes.data(), data + offset, MacroRecord::kSize);
        return r;
    };
    if (size >= MacroStoreImage::kSize) {
        std::memcpy(image.bytes.data(), data, MacroStoreImage::kSize);
        image.setCount(
            static_cast<std::uint16_t>(image.count() % (MacroStoreImage::kMaxMacros + 1)));
        for (std::size_t off = MacroStoreImage::kSize;
             off + MacroRecord::kSize <= size && records.size() < 4; off += MacroRecord::kSize)
            records.push_back(recordAt(off));
    } else {
        const std::size_t chunks = std::min<std::size_t>(size / MacroRecord::kSize, 8);
        const std::size_t stored = chunks / 2;
        for (std::size_t i = 0; i < stored; ++i) image.setSlot(i, recordAt(i * MacroRecord::kSize));
        image.setCount(static_cast<std::uint16_t>(stored));
        for (std::size_t i = stored; i < chunks; ++i)
            records.push_back(recordAt(i * MacroRecord::kSize));
    }
    if (records.empty()) return 0;
    const std::string& folder = TempFolder();
    MacroStore store(folder);
    WriteFile(store.path(), SerializeStoreImage(image));
    Check(store.LoadStore(true));
    CheckListing(store);
    for (int i = 0; i < store.count(); ++i) Check(GetU16(&store.slot(i).bytes[30]) == 0);

    for (std::size_t i = 0; i < records.size(); ++i) {
        MacroRecord record = records[i];
        const MacroRecord before = record;
        const bool byName = (i % 2) == 1;
        const bool changed =
            byName ? store.AdoptMacroByName(record) : store.AdoptMacroByEvents(record);
        Check(changed == (record != before));
        // Only the header may change, never the events the keyboard plays.
        Check(std::memcmp(&record.bytes[MacroRecord::kActionOffset],
                          &before.bytes[MacroRecord::kActionOffset], KeyAction::kSize) == 0);
        CheckListing(store);
        CheckFileOnDisk(store.path());
        if (before.action().wordCount() == 0) {
            Check(!changed);
            continue;
        }
        if (byName ? changed : !MacroName(record).empty()) Check(HasMacro(store, record));
    }
    return 0;
}
