/*
 * Verifies minisign signatures and hashes files with libsodium. CheckMinisign first makes sure
 * libsodium is initialised, then parses the signature text and rejects a signature whose key id
 * differs from the key's. It then checks the message's signature, over its BLAKE2b hash when the
 * signature is prehashed, and finally the global signature over the signature bytes followed by
 * the trusted comment. Each failure returns its own result and, when why is given, a reason.
 */
#include "update/update_signature.h"

#include <sodium.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace z472::update {

bool SodiumReady() {
    // The function-local static calls sodium_init only on the first call and keeps the outcome;
    // sodium_init returns 0 or 1 on success and -1 on failure, and a failure is never retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

SignatureCheck CheckMinisign(const MinisignPublicKey& key, std::string_view message,
                             std::string_view signatureText, std::string* why) {
    if (!SodiumReady()) {
        if (why) *why = "libsodium cannot be initialised";
        return SignatureCheck::BadSignature;
    }
    const std::optional<MinisignSignature> sig = ParseMinisignSignature(signatureText, why);
    if (!sig) return SignatureCheck::Malformed;
    // The key id is compared before any verification, so a manifest signed by another key gets
    // OtherKey rather than BadSignature.
    if (sig->keyId != key.keyId) {
        if (why) *why = "the manifest is signed with another key";
        return SignatureCheck::OtherKey;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(message.data());
    int verified;
    if (sig->prehashed) {
        // A prehashed signature signs the 64-byte BLAKE2b hash of the message, and
        // crypto_generichash_BYTES_MAX is 64, so the hash has that length.
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, text, message.size(), nullptr, 0);
        verified =
            crypto_sign_verify_detached(sig->signature.data(), hash, sizeof hash, key.key.data());
    } else {
        verified = crypto_sign_verify_detached(sig->signature.data(), text, message.size(),
                                               key.key.data());
    }
    if (verified != 0) {
        if (why) *why = "the manifest's signature does not match its text";
        return SignatureCheck::BadSignature;
    }
    // The trusted comment is signed together with the signature.
    std::vector<unsigned char> global(sig->signature.begin(), sig->signature.end());
    global.insert(global.end(), sig->trustedComment.begin(), sig->trustedComment.end());
    if (crypto_sign_verify_detached(sig->globalSignature.data(), global.data(), global.size(),
                                    key.key.data()) != 0) {
        if (why) *why = "the signature's trusted comment was changed";
        return SignatureCheck::BadSignature;
    }
    return SignatureCheck::Good;
}

bool Sha256OfFile(const std::string& path, std::array<std::uint8_t, 32>* digest, std::string* why) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        if (why) *why = "cannot read " + path;
        return false;
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t n;
    // Reads in 64 KiB chunks so a large file is never held whole; the loop also stops on a read
    // error, which ferror then tells apart from the end of the file.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        crypto_hash_sha256_update(&state, buffer.data(), n);
    if (std::ferror(file.get())) {
        if (why) *why = "cannot read " + path;
        return false;
    }
    // digest must not be null, unlike why, and is written only on success.
    crypto_hash_sha256_final(&state, digest->data());
    return true;
}

}  // namespace z472::update
