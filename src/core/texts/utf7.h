// UTF-7 (RFC 2152), as the second half of every UI text list holds the first half.
//
// The encoder keeps every ASCII character as it is except '+', which becomes "+-"; every run
// of non-ASCII UTF-16 code units becomes '+', the modified base64 of the run's big-endian
// code units (the last sextet padded with zero bits, no '=' padding) and a closing '-'. The
// RFC lets an encoder leave the '-' out when the next character cannot be read as base64;
// we always write it, so the end of a run never depends on what follows. Unlike the RFC's
// strictest form, '~' and '\' are written directly: the texts are ASCII-safe either way.
//
//   "Hi Mom -☺-!" -> "Hi Mom -+Jjo--!"    "日本語" -> "+ZeVnLIqe-"    "A≢Α." -> "A+ImIDkQ-."
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace z472 {

// The UTF-7 form of a UTF-16 text; the result is plain ASCII.
std::string EncodeUtf7(std::u16string_view text);

// Reads a UTF-7 text back into UTF-16 (the decoder accepts runs without the closing '-', as
// the RFC allows). nullopt for a byte outside ASCII, a '+' followed by neither base64 nor
// '-', or a base64 run whose leftover bits are not a zero padding of less than six bits.
std::optional<std::u16string> DecodeUtf7(std::string_view text);

}  // namespace z472
