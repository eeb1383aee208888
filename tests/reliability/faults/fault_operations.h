// The operations the fault campaigns break, and their names in the tables they print.
#pragma once

namespace z472::faults {

enum class Op { Attach, Save, Preview, ReRead, Reset, Flash };

inline const char* OpName(Op op) {
    switch (op) {
        case Op::Attach:
            return "attach";
        case Op::Save:
            return "SAVE";
        case Op::Preview:
            return "preview";
        case Op::ReRead:
            return "re-read";
        case Op::Reset:
            return "reset";
        case Op::Flash:
            return "flash";
    }
    return "?";
}

}  // namespace z472::faults
