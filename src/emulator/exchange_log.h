// The record of every report the emulated keyboard exchanged with the host, in order, so a
// test can assert the exact sequence of a protocol operation and a benchmark can count
// transfers, bytes and modelled bus time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace z472::emulator {

enum class Transfer { Output, Input, GetFeature, SetFeature };
enum class Direction { HostToDevice, DeviceToHost };

struct Exchange {
    Transfer transfer = Transfer::Output;
    Direction direction = Direction::HostToDevice;
    std::uint8_t reportId = 0;
    std::vector<std::uint8_t> bytes;  // the report as it went over the bus, id in byte 0
    std::int64_t busUs = 0;           // modelled bus time when the transfer ended
    std::int64_t realMs = 0;          // milliseconds since the emulator started
    // Why the exchange is special, empty when it is not: "refused: ...", a fault name
    // ("no acknowledgement", "wrong echo", ...), "unplugged".
    std::string note;

    // The command code of an output report or an input report (data byte 0), else -1.
    int code() const {
        return (transfer == Transfer::Output || transfer == Transfer::Input) && bytes.size() > 1
                   ? bytes[1]
                   : -1;
    }
};

class ExchangeLog {
public:
    // The log keeps the newest `limit` exchanges, so a long run stays bounded.
    explicit ExchangeLog(std::size_t limit = 20000) : limit_(limit ? limit : 1) {}

    void add(Exchange exchange);
    void clear();

    const std::deque<Exchange>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // Exchanges dropped from the front because of the limit since the last clear.
    std::size_t droppedCount() const { return dropped_; }

    // The command codes the host sent (output reports), in order.
    std::vector<std::uint8_t> commandCodes() const;
    // The codes of the input reports the keyboard sent (data byte 0), in order.
    std::vector<std::uint8_t> inputCodes() const;
    // The report ids of one kind of feature transfer, in order.
    std::vector<std::uint8_t> featureIds(Transfer kind) const;
    // Every exchange of one kind.
    std::vector<Exchange> of(Transfer kind) const;
    std::size_t count(Transfer kind) const;
    // All bytes moved, report ids included.
    std::size_t totalBytes() const;

    // One exchange as a line of text: "OUT 08 01 00 00 00 ..." / "IN" / "GET" / "SET",
    // trailing zero bytes shortened, the note in brackets.
    static std::string Describe(const Exchange& exchange);

private:
    std::size_t limit_;
    std::size_t dropped_ = 0;
    std::deque<Exchange> entries_;
};

}  // namespace z472::emulator
