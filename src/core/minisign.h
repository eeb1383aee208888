// The file formats of minisign signatures and public keys (the signing tool's own formats, so
// a release can be signed with `minisign -S`). Only the parsing lives here; the Ed25519 and
// BLAKE2b arithmetic is libsodium's (src/update/update_signature.h).
//
// Public key: an optional "untrusted comment: ..." line, then one base64 line of
//   "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes).
// Signature:
//   untrusted comment: <anything>
//   base64("Ed" or "ED" | key id (8) | signature (64))
//   trusted comment: <text>
//   base64(global signature (64))
// "Ed" signs the file itself, "ED" its BLAKE2b-512 hash; the global signature signs the
// signature followed by the trusted comment's text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace z472 {

// Strict base64 (RFC 4648, with padding); nullopt on any other character or length, and on
// bits left over by the padding that are not zero (only one text stands for given bytes).
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);
std::string EncodeBase64(const std::uint8_t* data, std::size_t size);

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature is of the BLAKE2b-512 hash of the file
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;
    std::array<std::uint8_t, 64> globalSignature{};
};

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text, std::string* why);
std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text, std::string* why);

}  // namespace z472
