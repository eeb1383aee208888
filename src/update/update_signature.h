// The checks that decide whether anything downloaded is believed: the minisign signature of
// the update manifest against the public key built into the program, and the SHA-256 of a
// downloaded installer. libsodium does the arithmetic (Ed25519, BLAKE2b-512, SHA-256).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/minisign.h"

namespace z472::update {

enum class SignatureCheck {
    Good,
    Malformed,     // the signature file is not minisign's format
    OtherKey,      // signed with a key other than the program's
    BadSignature,  // the text or the trusted comment differ from what was signed
};

// Checks `message` (the manifest's bytes) against `signatureText` (the .minisig file).
SignatureCheck CheckMinisign(const MinisignPublicKey& key, std::string_view message,
                             std::string_view signatureText, std::string* why);

// The SHA-256 of a file; false when it cannot be read.
bool Sha256OfFile(const std::string& path, std::array<std::uint8_t, 32>* digest, std::string* why);

// libsodium is initialised (once; true when usable).
bool SodiumReady();

}  // namespace z472::update
