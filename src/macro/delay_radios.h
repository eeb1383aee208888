#pragma once

#include "core/macro_editor.h"

namespace z472::macro {

// The place of a delay recording among the delay radio buttons of the manager and the insert
// page: "BUTTON_Delay_ON" (measured), "BUTTON_Delay_OFF", "BUTTON_Delay_ON_FIXED".
inline int DelayRadioIndex(DelayRecording delays) {
    switch (delays) {
        case DelayRecording::kMeasured:
            return 0;
        case DelayRecording::kOff:
            return 1;
        case DelayRecording::kFixed:
            return 2;
    }
    return -1;
}

}  // namespace z472::macro
