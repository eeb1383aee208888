// Brimvale Z472 configurator: tells the configurator which program owns the focused window,
// so that it can switch the keyboard to the profile linked to that program. GNOME Shell gives
// no client outside the shell this on Wayland; this extension exports it on the session bus
// under gnome-shell's own name (org.gnome.Shell):
//   FocusedWindowPid() -> i   the focused window's process id, 0 when none or unknown
//   FocusChanged(i)           sent when the focused window's process changes
// Nothing else is exported; the extension changes nothing in the shell.
// This is the GNOME 45-47 form (ES modules); 43-44/extension.js is the same for GNOME 43-44.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const OBJECT_PATH = '/example/brimvale/z472/FocusedWindow';
const INTERFACE_XML = `
<node>
  <interface name="example.brimvale.z472.FocusedWindow">
    <method name="FocusedWindowPid">
      <arg type="i" direction="out" name="pid"/>
    </method>
    <signal name="FocusChanged">
      <arg type="i" name="pid"/>
    </signal>
  </interface>
</node>`;

function focusedPid() {
    const window = global.display.focus_window;
    const pid = window ? window.get_pid() : 0;
    return pid > 0 ? pid : 0;
}

export default class FocusedWindowExtension extends Extension {
    enable() {
        this._lastPid = focusedPid();
        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, {
            FocusedWindowPid: () => focusedPid(),
        });
        this._object.export(Gio.DBus.session, OBJECT_PATH);
        this._focusHandler = global.display.connect('notify::focus-window', () => {
            const pid = focusedPid();
            if (pid === this._lastPid)
                return;
            this._lastPid = pid;
            this._object.emit_signal('FocusChanged', new GLib.Variant('(i)', [pid]));
        });
    }

    disable() {
        global.display.disconnect(this._focusHandler);
        this._focusHandler = 0;
        this._object.unexport();
        this._object = null;
    }
}
