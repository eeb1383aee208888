// Release signing for tests: a minisign key pair made at test time with libsodium (no secret
// key is kept anywhere), manifests written and signed as a release would be.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/minisign.h"

namespace z472::test {

// Holds a libsodium Ed25519 key pair and a random 8-byte key id. The id is written into both the
// public key line and every signature line, which is how the two are matched. The destructor wipes
// the secret key.
class ReleaseKey {
public:
    ReleaseKey() {
        // sodium_init must succeed before any other libsodium call; without it no key can be made,
        // so the process aborts.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(public_.data(), secret_.data());
        randombytes_buf(keyId_.data(), keyId_.size());
    }
    ~ReleaseKey() { sodium_memzero(secret_.data(), secret_.size()); }

    // The base64 line of the .pub file.
    std::string PublicKeyLine() const {
        // Layout: the "Ed" tag, then the 8-byte id, then the 32-byte public key, encoded together
        // as one base64 line.
        std::vector<std::uint8_t> bytes{'E', 'd'};
        bytes.insert(bytes.end(), keyId_.begin(), keyId_.end());
        bytes.insert(bytes.end(), public_.begin(), public_.end());
        return EncodeBase64(bytes.data(), bytes.size());
    }

    // The .minisig text of `message`, prehashed ("ED", minisign's default) or not ("Ed").
    std::string Sign(
        const std::string& message, bool prehashed = true,
        const std::string& trustedComment = "timestamp:1765800000\tfile:latest.manifest") const {
        std::array<std::uint8_t, 64> signature{};
        const auto* text = reinterpret_cast<const unsigned char*>(message.data());
        // The prehashed form signs a 64-byte BLAKE2b digest of the message rather than the message
        // itself.
        if (prehashed) {
            unsigned char hash[crypto_generichash_BYTES_MAX];
            crypto_generichash(hash, sizeof hash, text, message.size(), nullptr, 0);
            crypto_sign_detached(signature.data(), nullptr, hash, sizeof hash, secret_.data());
        } else {
            crypto_sign_detached(signature.data(), nullptr, text, message.size(), secret_.data());
        }
        // The signature line holds the tag, the key id and the 64-byte signature, in that order.
        std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
        line.insert(line.end(), keyId_.begin(), keyId_.end());
        line.insert(line.end(), signature.begin(), signature.end());
        // The global signature covers the first signature followed by the trusted comment, so
        // editing the comment breaks only this second signature.
        std::vector<std::uint8_t> global(signature.begin(), signature.end());
        global.insert(global.end(), trustedComment.begin(), trustedComment.end());
        std::array<std::uint8_t, 64> globalSignature{};
        crypto_sign_detached(globalSignature.data(), nullptr, global.data(), global.size(),
                             secret_.data());
        // Four lines: the untrusted comment, the base64 signature line, the trusted comment, and
        // the base64 global signature.
        return "untrusted comment: signature from minisign secret key\n" +
               EncodeBase64(line.data(), line.size()) + "\ntrusted comment: " + trustedComment +
               "\n" + EncodeBase64(globalSignature.data(), globalSignature.size()) + "\n";
    }

private:
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_{};
    std::array<std::uint8_t, 8> keyId_{};
};

// Writes each byte as two lower-case hex digits, high nibble first; for example, 0x3f becomes
// "3f". A SHA-256 digest therefore gives 64 characters.
inline std::string Sha256Hex(const std::string& data) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size());
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

struct ManifestFields {
    std::string version = "1.1.0.0";
    std::string file = "brimvale-z472_1.1.0_amd64.deb";
    std::string size;    // empty: the installer's size
    std::string sha256;  // empty: the installer's hash
    std::string expires = "2099-01-01T00:00:00Z";
    std::string notes =
        "[brimvale-z472_1.1.0_amd64.deb]\n<EN>\nFaster flashing.\n<ZH-TW>\n更快的更新。\n";
};

// Takes the fields by value, so filling in the defaults leaves the caller's copy unchanged; a
// 10-byte installer, for example, gets "size=10". Output: the header line, key=value lines, a
// blank line, then the notes.
inline std::string MakeManifest(const std::string& installer, ManifestFields f = {}) {
    if (f.size.empty()) f.size = std::to_string(installer.size());
    if (f.sha256.empty()) f.sha256 = Sha256Hex(installer);
    return "Z472-UPDATE-MANIFEST 1\nversion=" + f.version + "\nfile=" + f.file +
           "\nsize=" + f.size + "\nsha256=" + f.sha256 + "\nexpires=" + f.expires + "\n\n" +
           f.notes;
}

}  // namespace z472::test
