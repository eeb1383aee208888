// Printing of macro records, shared by "macros show" (each slot of macro.zep) and
// "macro show" (an exported .macro file): the name, the options header and the key action
// with its event words decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"
#include "core/macro_record.h"

namespace z472ctl {



// The record as indented lines (name line first), ending with a newline.
std::string MacroRecordText(const z472::MacroRecord& record, const std::string& indent);

// The record's fields into the currently open JSON object.
void WriteMacroRecordJson(Json& json, const z472::MacroRecord& record);

}  // namespace z472ctl
