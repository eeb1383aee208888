// Printing of a profile record: settings, colour matrix, the four key actions, the slots and
// the sums, as readable text or as JSON. The first line / field names where the record comes
// from (`sourceKey`: "file" for a profile file, "keyboard" for an attached keyboard).
#pragma once

#include <string>
#include <string_view>

#include "cli.h"
#include "core/profile_record.h"

namespace z472ctl {

// Texts from a file or a keyboard shown with control characters escaped.
std::string Printable(const std::u16string& text);

void PrintProfileText(std::string_view sourceKey, const std::string& source,
                      const z472::ProfileRecord& record);
// The record as one JSON object (named `objectKey` inside an open object, or unnamed).
void WriteProfileJson(Json& json, std::string_view objectKey, std::string_view sourceKey,
                      const std::string& source, const z472::ProfileRecord& record);
void PrintProfileJson(std::string_view sourceKey, const std::string& source,
                      const z472::ProfileRecord& record);

}  // namespace z472ctl
