// The minisign signature and public key of the update manifest as they come from the update
// server, and the signature check over them: a signature or key that parses writes back in
// minisign's own layout to text that parses to the same values, and no signature text made
// from the input passes the check of a message it was not made for (only the real signature,
// in whatever base64 spelling, does).
//
// The signature check (libsodium's arithmetic) runs on every input whose key id is the
// target's key, so the fuzzer reaches it from the seed that carries the real signature.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/minisign.h"
#include "update/update_signature.h"

namespace {

using namespace z472;

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::string_view kMessage = "version=1.0.1\nfile=brimvale-z472_1.0.1_amd64.deb\n";
constexpr std::string_view kTrusted = "timestamp:1765000000\tfile:manifest";

struct Signer {
    MinisignPublicKey key;
    MinisignSignature real;
    Signer() {
        Check(update::SodiumReady());
        unsigned char seed[crypto_sign_SEEDBYTES] = {};
        unsigned char secret[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(key.key.data(), secret, seed);
        for (std::size_t i = 0; i < key.keyId.size(); ++i)
            key.keyId[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
        real.keyId = key.keyId;
        crypto_sign_detached(real.signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(kMessage.data()),
                             kMessage.size(), secret);
        real.trustedComment = kTrusted;
        std::string global(real.signature.begin(), real.signature.end());
        global += kTrusted;
        crypto_sign_detached(real.globalSignature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                             secret);
    }
};

// Written with "\r\n" line ends, so that a trusted comment that itself ends in '\r' (the
// reader takes one '\r' off each line) reads back whole.
std::string SignatureText(const MinisignSignature& s) {
    std::string head = s.prehashed ? "ED" : "Ed";
    head.append(s.keyId.begin(), s.keyId.end());
    head.append(s.signature.begin(), s.signature.end());
    return "untrusted comment: signature from minisign secret key\r\n" +
           EncodeBase64(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()) +
           "\r\ntrusted comment: " + s.trustedComment + "\r\n" +
           EncodeBase64(s.globalSignature.data(), s.globalSignature.size()) + "\r\n";
}

bool Same(const MinisignSignature& a, const MinisignSignature& b) {
    return a.prehashed == b.prehashed && a.keyId == b.keyId && a.signature == b.signature &&
           a.trustedComment == b.trustedComment && a.globalSignature == b.globalSignature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Signer signer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;

    if (const auto key = ParseMinisignPublicKey(text, &why)) {
        std::string bytes = "Ed";
        bytes.append(key->keyId.begin(), key->keyId.end());
        bytes.append(key->key.begin(), key->key.end());
        const auto again = ParseMinisignPublicKey(
            "untrusted comment: minisign public key\n" +
                EncodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) +
                "\n",
            nullptr);
        Check(again && again->keyId == key->keyId && again->key == key->key);
    } else {
        Check(!why.empty());
    }

    why.clear();
    const auto signature = ParseMinisignSignature(text, &why);
    if (signature) {
        const auto again = ParseMinisignSignature(SignatureText(*signature), nullptr);
        Check(again && Same(*again, *signature));
        // A trusted comment is one line: minisign's format has no room for more.
        Check(signature->trustedComment.find('\n') == std::string::npos);
    } else {
        Check(!why.empty());
    }

    why.clear();
    const update::SignatureCheck check = update::CheckMinisign(signer.key, kMessage, text, &why);
    Check((check == update::SignatureCheck::Malformed) == !signature);
    Check(check == update::SignatureCheck::Good || !why.empty());
    if (check == update::SignatureCheck::Good) Check(Same(*signature, signer.real));
    return 0;
}
