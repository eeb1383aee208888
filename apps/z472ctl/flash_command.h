// z472ctl flash FILE: the update window's flashing without questions. The file gets every
// check the window runs before any device is opened; the keyboard is then flashed with the
// same sequence, retries and status texts (on stderr, with the progress), and the command
// succeeds only when verify passed and the keyboard came back with the flashed version.
#pragma once

#include <string>

#include "device/class_device_4172.h"

namespace z472ctl {

struct FlashPlan {
    std::string path;
    int version = -1;      // from the file name (checked against the header)
    std::string fileName;  // the name part
};

// The checks of the update window; false with the reason ("firmware file refused: ...").
bool CheckFlashFile(const std::string& path, FlashPlan& plan, std::string& refusal);

// Flashes the attached keyboard; the exit status.
int RunFlash(z472::device::TClassDevice4172& keyboard, const FlashPlan& plan);

}  // namespace z472ctl
