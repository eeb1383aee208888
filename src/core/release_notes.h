// The version information text: the release notes of program installers and firmware files,
// by file and language.
//
//   [brimvale-z472_1.1.0_amd64.deb]
//   <EN>
//   First line of the notes
//
//   A line after an empty one
//   <ZH-TW>
//   ...
//   [QV-4172-TR3391B-200821-1.00-0005-288A.hex]
//
// A line starting with "[" that contains "[" + file name + "]" opens that file's entry;
// inside it a line containing "<" + language code + ">" starts that language's notes, which
// run up to the next line starting with "[" or "<". Empty lines among the notes stay (as
// empty lines), empty lines before and after are dropped, and the lines are joined with
// "\n". Carriage returns are dropped.
#pragma once

#include <string>
#include <string_view>

namespace z472 {

// The notes of `fileName` in `languageCode` ("EN", "ZH-CN", "ZH-TW"), or in "EN" when that
// language has none; empty when the text has no such entry.
std::string ReleaseNotes(std::string_view versionInformation, std::string_view fileName,
                         std::string_view languageCode);

}  // namespace z472
