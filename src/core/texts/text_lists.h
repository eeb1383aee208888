// The three UI text lists. Their source is en.txt, zh_CN.txt and zh_TW.txt beside this
// header; tools/textgen turns them into the lists at build time, adding the UTF-7 form of
// every text (core/texts/utf7.h) as its second half, so no text is ever typed twice.
#pragma once

#include <array>
#include <string_view>

namespace z472::texts {

// Ids 0..284 are the texts the program shows.
inline constexpr int kBaseTextCount = 285;
// Id 285 + n holds the UTF-7 form of id n; nothing asks for them, but the lists keep them
// so every id stays where it has always been.
inline constexpr int kTextCount = 2 * kBaseTextCount;

using TextList = std::array<std::u16string_view, kTextCount>;

extern const TextList kEnglishTexts;
extern const TextList kSimplifiedChineseTexts;
extern const TextList kTraditionalChineseTexts;

}  // namespace z472::texts
