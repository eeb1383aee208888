/*
 * Parses minisign public keys and signatures from text, and converts between bytes and base64.
 * Lines splits the text, and each parser checks the line count and the comment prefixes.
 * DecodeBase64 turns the base64 lines into bytes, and fixed offsets in those bytes fill the result
 * structure. Each parser stops at the first failed check and, when `why` is non-null, leaves a
 * short reason there through Say.
 */
#include "core/minisign.h"

#include <algorithm>

namespace z472 {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Splits on '\n' and drops one trailing '\r' per line, so both line endings give the same lines.
// Blank lines inside the text stay and only trailing ones are removed, so "a\n\nb\n" gives three
// lines.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool StartsWith(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}

void Say(std::string* why, const char* text) {
    if (why) *why = text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    // Each group of four characters yields up to three bytes. An empty text passes and yields no
    // bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only in the last group, only at its end.
                if (i + 4 != text.size() || k < 2) return std::nullopt;
                ++pad;
                // The shift still makes room for the padded position, so the byte extraction below
                // reads the same bit positions as in an unpadded group.
                v <<= 6;
                continue;
            }
            // A data character after '=' in the same group is rejected, so "QQ=Q" fails.
            if (pad) return std::nullopt;
            const std::size_t at = kAlphabet.find(c);
            if (at == std::string_view::npos) return std::nullopt;
            v = (v << 6) | static_cast<std::uint32_t>(at);
        }
        // The bits a padded group leaves over must be zero (RFC 4648, 3.5): otherwise many
        // texts would stand for the same bytes, and a signature would not be one text.
        if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
        // For example, "QQ==" leaves v = 0x410000, which gives the one byte 0x41 with no spare
        // bits set. "QR==" leaves 0x1000 in the low bits and is rejected above.
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

std::string EncodeBase64(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Each three input bytes become four characters. A final group of one or two bytes is
    // zero-filled and ends in "==" or "=", so 4 bytes give 8 characters.
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
        if (i + 1 < size) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (i + 2 < size) v |= data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text, std::string* why) {
    std::vector<std::string_view> lines = Lines(text);
    // Only a first line with the untrusted prefix is dropped; exactly the key line must remain.
    if (!lines.empty() && StartsWith(lines.front(), kUntrusted)) lines.erase(lines.begin());
    if (lines.size() != 1) {
        Say(why, "the public key is not one base64 line");
        return std::nullopt;
    }
    const auto bytes = DecodeBase64(lines.front());
    // 42 bytes are the two-byte tag, the 8-byte key id and the 32-byte key.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        Say(why, "the public key is not an Ed25519 minisign key");
        return std::nullopt;
    }
    MinisignPublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.keyId.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text, std::string* why) {
    const std::vector<std::string_view> lines = Lines(text);
    // The first and third lines are recognised by their prefixes; the two base64 lines are checked
    // only by decoding them.
    if (lines.size() != 4 || !StartsWith(lines[0], kUntrusted) || !StartsWith(lines[2], kTrusted)) {
        Say(why, "the signature is not in minisign's four-line format");
        return std::nullopt;
    }
    const auto sig = DecodeBase64(lines[1]);
    // 74 bytes are the two-byte tag, the 8-byte key id and the 64-byte signature. The tag's second
    // byte tells whether the file or its hash was signed.
    if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D')) {
        Say(why, "the signature line is not an Ed25519 minisign signature");
        return std::nullopt;
    }
    const auto global = DecodeBase64(lines[3]);
    if (!global || global->size() != 64) {
        Say(why, "the global signature is not 64 bytes of base64");
        return std::nullopt;
    }
    MinisignSignature s;
    s.prehashed = (*sig)[1] == 'D';
    std::copy_n(sig->begin() + 2, 8, s.keyId.begin());
    std::copy_n(sig->begin() + 10, 64, s.signature.begin());
    // The text after the prefix is kept untrimmed, as the global signature covers exactly this
    // text.
    s.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    std::copy_n(global->begin(), 64, s.globalSignature.begin());
    return s;
}

}  // namespace z472
