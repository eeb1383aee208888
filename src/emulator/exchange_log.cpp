/*
 * Keeps a bounded, ordered record of exchanges. add appends one and drops the oldest past the
 * limit, counting what it drops. The queries walk only the entries still kept, so after drops they
 * miss the earliest exchanges.
 */
#include "emulator/exchange_log.h"

#include <cstdio>

namespace z472::emulator {

void ExchangeLog::add(Exchange exchange) {
    entries_.push_back(std::move(exchange));
    // With a limit of 3, a fourth add pops the first entry and raises dropped_ to 1. The
    // constructor keeps the limit at least 1, so the newest exchange always stays.
    while (entries_.size() > limit_) {
        entries_.pop_front();
        ++dropped_;
    }
}

void ExchangeLog::clear() {
    entries_.clear();
    dropped_ = 0;
}

std::vector<std::uint8_t> ExchangeLog::commandCodes() const {
    std::vector<std::uint8_t> codes;
    // Reports of one byte or none have code -1 and are skipped, so this can be shorter than
    // count(Transfer::Output).
    for (const Exchange& e : entries_)
        if (e.transfer == Transfer::Output && e.code() >= 0)
            codes.push_back(static_cast<std::uint8_t>(e.code()));
    return codes;
}

std::vector<std::uint8_t> ExchangeLog::inputCodes() const {
    std::vector<std::uint8_t> codes;
    for (const Exchange& e : entries_)
        if (e.transfer == Transfer::Input && e.code() >= 0)
            codes.push_back(static_cast<std::uint8_t>(e.code()));
    return codes;
}

std::vector<std::uint8_t> ExchangeLog::featureIds(Transfer kind) const {
    std::vector<std::uint8_t> ids;
    for (const Exchange& e : entries_)
        if (e.transfer == kind) ids.push_back(e.reportId);
    return ids;
}

std::vector<Exchange> ExchangeLog::of(Transfer kind) const {
    std::vector<Exchange> out;
    for (const Exchange& e : entries_)
        if (e.transfer == kind) out.push_back(e);
    return out;
}

std::size_t ExchangeLog::count(Transfer kind) const {
    std::size_t n = 0;
    for (const Exchange& e : entries_) n += e.transfer == kind;
    return n;
}

std::size_t ExchangeLog::totalBytes() const {
    std::size_t n = 0;
    for (const Exchange& e : entries_) n += e.bytes.size();
    return n;
}

std::string ExchangeLog::Describe(const Exchange& e) {
    // Indexed by the Transfer value, so the names must follow the enum's order.
    static const char* const kNames[] = {"OUT", "IN", "GET", "SET"};
    std::string line = kNames[static_cast<int>(e.transfer)];
    std::size_t shown = e.bytes.size();
    while (shown > 1 && e.bytes[shown - 1] == 0) --shown;
    // Room for a space, two hex digits and the terminating NUL.
    char hex[4];
    for (std::size_t i = 0; i < shown; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", e.bytes[i]);
        line += hex;
    }
    if (shown < e.bytes.size()) line += " ... (" + std::to_string(e.bytes.size()) + " bytes)";
    if (!e.note.empty()) line += " [" + e.note + "]";
    return line;
}

}  // namespace z472::emulator
