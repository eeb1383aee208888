// Every time the device layer waits for or schedules, in one place. The defaults are the
// keyboard's and the program's own values; tests shorten them instead of sleeping.
#pragma once

namespace z472::device {

struct DeviceTimings {
    // The keyboard acknowledges every command within this time.
    int ackTimeoutMs = 5000;
    // The keyboard needs this much quiet time between the end of one transfer and the start
    // of the next.
    int transferGapMs = 2;
    // A set-feature that is still being processed is asked again after this pause.
    int featurePollPauseMs = 1;
    // A live preview that could not run now (a command in progress, the window busy with a
    // firmware update) is tried again after this time.
    int previewRetryMs = 100;
    // The keyboard's "my settings changed" report is followed by a re-read after this time,
    // so a burst of changes made on the keyboard costs one read.
    int reReadDelayMs = 200;
    // The live colours are read this often while the window is in front.
    int livePollMs = 50;
    // The shell's keep-alive period, and the shorter one while flashing or while the window
    // is busy.
    int keepAliveMs = 10000;
    int keepAliveBusyMs = 1000;
    // Flashing: a programming packet that could not be sent or whose reply is not there yet
    // is tried this many times, with this pause between the attempts.
    int ispAttempts = 101;
    int ispRetryPauseMs = 1;
    // The restart command is tried up to 5 times, with this pause before each.
    int restartPauseMs = 10;
    // After the restart the keyboard leaves the bus and comes back with its new firmware;
    // each of the two is waited for this long.
    int reenumerateTimeoutMs = 30000;
};

}  // namespace z472::device
