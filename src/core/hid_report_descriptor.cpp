// The parser walks the descriptor's items once, keeping the global state (with its push/pop
// stack), the local usages of the next main item and the collection stack. Only what the
// device layer matches on is kept: per top-level collection its usage and the bit length of
// every report per type and id. Everything else (logical ranges, units, delimiters) is read
// past.
//
// Rules where the HID standard leaves room, chosen to agree with the kernel's parser:
//   - a top-level collection is an Application collection at depth 0; its usage is the first
//     usage (or usage minimum) of the local state, and a 1- or 2-byte usage takes the usage
//     page in force when the collection item is read (so a page given after the usage
//     counts, as in Linux); a 4-byte usage carries its page in the high 16 bits;
//   - main items outside a top-level Application collection belong to no collection and are
//     not counted; main items of zero bits (report count or size 0) carry nothing and are
//     skipped;
//   - a report belongs to the collection in which its main items appear: when two
//     collections use the same id, each counts only its own items;
//   - a descriptor whose reports mix the implicit id 0 with explicit ids is refused: the
//     kernel would then prefix every report with an id byte and the id-less reports could
//     not be told apart from the others;
//   - unbalanced collections are refused; a push left without its pop at the end is
//     harmless and accepted.
#include "core/hid_report_descriptor.h"

#include <algorithm>
#include <array>

namespace z472 {

namespace {

// Item types and tags (HID 1.11, section 6.2.2).
constexpr unsigned kTypeMain = 0, kTypeGlobal = 1, kTypeLocal = 2;
constexpr unsigned kMainInput = 0x8, kMainOutput = 0x9, kMainCollection = 0xA, kMainFeature = 0xB,
                   kMainEndCollection = 0xC;
constexpr unsigned kGlobalUsagePage = 0x0, kGlobalReportSize = 0x7, kGlobalReportId = 0x8,
                   kGlobalReportCount = 0x9, kGlobalPush = 0xA, kGlobalPop = 0xB;
constexpr unsigned kLocalUsage = 0x0, kLocalUsageMinimum = 0x1;
constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint32_t kCollectionApplication = 1;

struct GlobalState {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// The first usage given to the next main item (only a collection's usage is needed).
struct LocalUsage {
    bool present = false;
    bool extended = false;  // a 4-byte usage: page in the high 16 bits
    std::uint32_t value = 0;
};

// Bit lengths while parsing; turned into byte lengths at the end.
struct CollectionBits {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::array<std::map<std::uint8_t, std::uint64_t>, 3> bits;  // input, output, feature
};

const char* const kTypeNames[3] = {"input", "output", "feature"};

std::uint16_t MaxLength(const std::map<std::uint8_t, std::uint16_t>& reports) {
    std::uint16_t longest = 0;
    for (const auto& [id, length] : reports) longest = std::max(longest, length);
    return longest;
}

std::uint16_t ByteLengthWithId(std::uint64_t bits) {
    return static_cast<std::uint16_t>((bits + 7) / 8 + 1);
}

class Parser {
public:
    explicit Parser(ByteSpan descriptor) : d_(descriptor) {}

    bool Run(HidReportDescriptorInfo& out, std::string* why) {
        while (pos_ < d_.size()) {
            itemStart_ = pos_;
            if (!Item()) {
                if (why) *why = "item at byte " + std::to_string(itemStart_) + ": " + error_;
                return false;
            }
        }
        if (!collectionStack_.empty()) {
            if (why)
                *why = std::to_string(collectionStack_.size()) +
                       " collection(s) not closed at the end of the descriptor";
            return false;
        }
        if (sawImplicitId_ && sawExplicitId_) {
            if (why) *why = "reports without a report id mixed with numbered reports";
            return false;
        }
        for (const CollectionBits& c : collections_) {
            HidCollectionReports r;
            r.usagePage = c.usagePage;
            r.usage = c.usage;
            r.usesReportIds = sawExplicitId_;
            std::map<std::uint8_t, std::uint16_t>* maps[3] = {&r.input, &r.output, &r.feature};
            for (int t = 0; t < 3; ++t)
                for (const auto& [id, bits] : c.bits[t]) (*maps[t])[id] = ByteLengthWithId(bits);
            out.collections.push_back(std::move(r));
        }
        return true;
    }

private:
    bool Fail(std::string text) {
        error_ = std::move(text);
        return false;
    }

    bool Item() {
        const std::uint8_t prefix = d_[pos_++];
        if (prefix == kLongItemPrefix) {
            // Long items (bDataSize, bLongItemTag, data) carry nothing this parser needs.
            if (d_.size() - pos_ < 2) return Fail("truncated long item");
            const std::size_t size = d_[pos_];
            pos_ += 2;
            if (d_.size() - pos_ < size) return Fail("truncated long item");
            pos_ += size;
            return true;
        }
        static constexpr std::size_t kDataSizes[4] = {0, 1, 2, 4};
        const std::size_t size = kDataSizes[prefix & 3];
        if (d_.size() - pos_ < size) return Fail("truncated item");
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(d_[pos_ + i]) << (8 * i);
        pos_ += size;
        const unsigned type = (prefix >> 2) & 3, tag = prefix >> 4;
        switch (type) {
            case kTypeMain: {
                const bool ok = Main(tag, value);
                local_ = LocalUsage{};  // local items apply to the next main item only
                return ok;
            }
            case kTypeGlobal:
                return Global(tag, value);
            case kTypeLocal:
                Local(tag, value, size);
                return true;
            default:
                return true;  // reserved item type: skipped
        }
    }

    bool Global(unsigned tag, std::uint32_t value) {
        switch (tag) {
            case kGlobalUsagePage:
                global_.usagePage = static_cast<std::uint16_t>(value);
                return true;
            case kGlobalReportSize:
                global_.reportSize = value;
                return true;
            case kGlobalReportCount:
                global_.reportCount = value;
                return true;
            case kGlobalReportId:
                if (value == 0) return Fail("report id 0");
                if (value > 0xFF) return Fail("report id " + std::to_string(value) + " above 255");
                global_.reportId = static_cast<std::uint8_t>(value);
                return true;
            case kGlobalPush:
                if (globalStack_.size() >= kMaxHidGlobalStack)
                    return Fail("push beyond " + std::to_string(kMaxHidGlobalStack) + " levels");
                globalStack_.push_back(global_);
                return true;
            case kGlobalPop:
                if (globalStack_.empty()) return Fail("pop without push");
                global_ = globalStack_.back();
                globalStack_.pop_back();
                return true;
            default:
                return true;
        }
    }

    void Local(unsigned tag, std::uint32_t value, std::size_t size) {
        if ((tag == kLocalUsage || tag == kLocalUsageMinimum) && !local_.present) {
            local_.present = true;
            local_.extended = size == 4;
            local_.value = value;
        }
    }

    bool Main(unsigned tag, std::uint32_t value) {
        switch (tag) {
            case kMainInput:
                return Report(0);
            case kMainOutput:
                return Report(1);
            case kMainFeature:
                return Report(2);
            case kMainCollection:
                if (collectionStack_.size() >= kMaxHidCollectionDepth)
                    return Fail("collections nested deeper than " +
                                std::to_string(kMaxHidCollectionDepth));
                if (collectionStack_.empty()) {
                    if (value == kCollectionApplication) {
                        CollectionBits c;
                        c.usagePage = local_.extended
                                          ? static_cast<std::uint16_t>(local_.value >> 16)
                                          : global_.usagePage;
                        c.usage = static_cast<std::uint16_t>(local_.value & 0xFFFF);
                        collections_.push_back(std::move(c));
                        current_ = static_cast<int>(collections_.size()) - 1;
                    } else {
                        current_ = kNoCollection;
                    }
                }
                collectionStack_.push_back(value);
                return true;
            case kMainEndCollection:
                if (collectionStack_.empty()) return Fail("end collection without collection");
                collectionStack_.pop_back();
                if (collectionStack_.empty()) current_ = kNoCollection;
                return true;
            default:
                return true;
        }
    }

    bool Report(int type) {
        if (current_ == kNoCollection) return true;
        const std::uint64_t bits =
            static_cast<std::uint64_t>(global_.reportSize) * global_.reportCount;
        if (bits == 0) return true;
        std::uint64_t& total = collections_[current_].bits[type][global_.reportId];
        // No overflow: one item has fewer than 2^64 bits and the total before it is within
        // the limit, because it is checked after every item.
        total += bits;
        if ((total + 7) / 8 + 1 > kMaxHidReportBytes)
            return Fail(std::string(kTypeNames[type]) + " report " +
                        std::to_string(global_.reportId) + " longer than " +
                        std::to_string(kMaxHidReportBytes) + " bytes");
        (global_.reportId == 0 ? sawImplicitId_ : sawExplicitId_) = true;
        return true;
    }

    ByteSpan d_;
    std::size_t pos_ = 0;
    std::size_t itemStart_ = 0;
    std::string error_;
    GlobalState global_;
    std::vector<GlobalState> globalStack_;
    LocalUsage local_;
    std::vector<std::uint32_t> collectionStack_;
    std::vector<CollectionBits> collections_;
    static constexpr int kNoCollection = -1;
    int current_ = kNoCollection;  // the top-level collection main items count towards
    bool sawImplicitId_ = false, sawExplicitId_ = false;
};

}  // namespace

std::uint16_t HidCollectionReports::maxInputLength() const {
    return MaxLength(input);
}
std::uint16_t HidCollectionReports::maxOutputLength() const {
    return MaxLength(output);
}
std::uint16_t HidCollectionReports::maxFeatureLength() const {
    return MaxLength(feature);
}

bool ParseHidReportDescriptor(ByteSpan descriptor, HidReportDescriptorInfo& out, std::string* why) {
    out.collections.clear();
    HidReportDescriptorInfo parsed;
    if (!Parser(descriptor).Run(parsed, why)) return false;
    out = std::move(parsed);
    return true;
}

}  // namespace z472
