// Loaded into KWin by the Brimvale Z472 configurator while its program watch runs (through
// KWin's scripting D-Bus interface; it is unloaded when the watch stops). It tells the
// configurator the process id of each window that becomes active, so a profile linked to
// that program can be switched to. It calls once at start with the window active then (0
// when there is none): the configurator takes silence as "this KWin does not run scripts".
//
// KWin 6 names the signal windowActivated and the property activeWindow; KWin 5.27 names
// them clientActivated and activeClient. The pid is passed as a text: a script's number
// reaches D-Bus as a double or an integer depending on the engine, a text is always "s".

function reportWindow(window) {
    const pid = window && window.pid > 0 ? window.pid : 0;
    callDBus("example.brimvale.z472", "/ActiveWindow", "example.brimvale.z472.ActiveWindow",
             "WindowActivated", String(pid));
}

if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(reportWindow);
    reportWindow(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(reportWindow);
    reportWindow(workspace.activeClient);
}
