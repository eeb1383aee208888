// The keyboard's in-system-programming (ISP) packet: one 135-byte feature report (id 5)
// each way. The host sets the request and then reads the reply with the same report id.
//
//   offset  size  request                                   reply
//   0       1     report id 5                               5
//   1       1     command                                   the same command
//   2       1     0 (50 for the restart command)            status, 0 = success
//   3       2     address, little-endian                    the same address
//   5       1     length (0..128) or a parameter            the same
//   6       128   data                                      data (verify: the flash content)
//   134     1     8-bit sum of bytes 0..133                 8-bit sum of bytes 0..133
//
// Before the first programming command the keyboard wants its unlock payload: 63 bytes sent
// as nine feature reports with id 6, seven payload bytes each (the first block is the
// header block).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"

namespace z472 {

inline constexpr std::uint8_t kIspDataReportId = 5;
inline constexpr std::uint8_t kIspUnlockReportId = 6;
inline constexpr std::size_t kIspPacketBytes = 135;
inline constexpr std::size_t kIspDataBytes = 128;

inline constexpr std::size_t kIspCommandAt = 1;
inline constexpr std::size_t kIspStatusAt = 2;
inline constexpr std::size_t kIspAddressAt = 3;
inline constexpr std::size_t kIspLengthAt = 5;
inline constexpr std::size_t kIspDataAt = 6;
inline constexpr std::size_t kIspSumAt = 134;

enum IspCommand : std::uint8_t {
    kIspEnterProgramming = 0x80,
    kIspErase = 0x81,  // address 0x8000, length 1, data[0] = number of 128-byte blocks
    kIspWrite = 0x82,
    kIspVerify = 0x83,  // the reply carries the flash content at the address
    kIspRestart = 0x84,
};
// Byte 2 of the restart request.
inline constexpr std::uint8_t kIspRestartMarker = 50;

// The unlock payload: nine blocks of seven bytes.
inline constexpr std::size_t kUnlockPayloadBytes = 63;
inline constexpr std::size_t kUnlockBlockBytes = 7;
inline constexpr std::size_t kUnlockBlocks = kUnlockPayloadBytes / kUnlockBlockBytes;
using UnlockPayload = std::array<std::uint8_t, kUnlockPayloadBytes>;

using IspPacket = std::array<std::uint8_t, kIspPacketBytes>;

// The 8-bit sum of bytes 0..133.
inline std::uint8_t IspSum(const IspPacket& p) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kIspSumAt; ++i) sum += p[i];
    return static_cast<std::uint8_t>(sum);
}

inline std::uint16_t IspAddress(const IspPacket& p) {
    return GetU16(&p[kIspAddressAt]);
}

// A request with the report id, command, address and length filled in and the data zeroed
// (the sum is added by whoever sends it).
inline IspPacket MakeIspRequest(std::uint8_t command, std::uint16_t address, std::uint8_t length) {
    IspPacket p{};
    p[0] = kIspDataReportId;
    p[kIspCommandAt] = command;
    PutU16(&p[kIspAddressAt], address);
    p[kIspLengthAt] = length;
    return p;
}

}  // namespace z472
