/* exported init */
// The headless GNOME Shell of tools/wayland-session.sh gnome, made ready for the tests and
// driven by them over the session bus (org.wendle.TestShell): what a user or the rest of the
// desktop would do, which a headless Shell does not do by itself.
//
// At start-up it leaves the overview (the Shell starts in it), adds a keyboard to the seat (a
// headless seat has none, and without one no window gets the keyboard focus), then runs the
// command named by WENDLE_SESSION_STARTED with the Shell's environment (WAYLAND_DISPLAY,
// DISPLAY and XAUTHORITY of its XWayland).
const { Clutter, Gio, GLib } = imports.gi;
const Main = imports.ui.main;
const Keyboard = imports.ui.status.keyboard;

const InterfaceXml = `<node>
  <interface name="org.wendle.TestShell">
    <!-- The remote-access handles that are not screen recordings: each one shows the
         "screen is being shared" indicator. -->
    <method name="RemoteAccessHandles">
      <arg type="u" direction="out"/>
    </method>
    <method name="SharingIndicatorVisible">
      <arg type="b" direction="out"/>
    </method>
    <!-- What the Shell does when the screen locks and unlocks. -->
    <method name="InhibitRemoteAccess"/>
    <method name="UninhibitRemoteAccess"/>
    <!-- A click on the indicator's stop button. -->
    <method name="StopScreenSharing"/>
    <!-- The user's input sources, the first one active, as Settings sets them. -->
    <method name="SetInputSources">
      <arg type="a(ss)" direction="in"/>
    </method>
    <method name="CurrentInputSource">
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>`;

class TestShell {
    constructor() {
        this._handles = new Set();
        this._inhibited = false;
        this._controller = global.backend.get_remote_access_controller();
        this._controller.connect('new-handle', (controller, handle) => {
            if (handle.isRecording)
                return;
            this._handles.add(handle);
            handle.connect('stopped', () => this._handles.delete(handle));
        });
    }

    RemoteAccessHandles() {
        return this._handles.size;
    }

    SharingIndicatorVisible() {
        return Main.panel.statusArea.screenSharing.visible;
    }

    InhibitRemoteAccess() {
        if (!this._inhibited)
            this._controller.inhibit_remote_access();
        this._inhibited = true;
    }

    UninhibitRemoteAccess() {
        if (this._inhibited)
            this._controller.uninhibit_remote_access();
        this._inhibited = false;
    }

    StopScreenSharing() {
        Main.panel.statusArea.screenSharing._stopSharing();
    }

    SetInputSources(sources) {
        const settings = new Gio.Settings({ schema_id: 'org.gnome.desktop.input-sources' });
        const value = new GLib.Variant('a(ss)', sources);
        settings.set_value('mru-sources', value);
        settings.set_value('sources', value);
        Gio.Settings.sync();
    }

    CurrentInputSource() {
        const source = Keyboard.getInputSourceManager().currentSource;
        return source ? source.id : '';
    }
}

class Extension {
    enable() {
        this._shell = new TestShell();
        this._object = Gio.DBusExportedObject.wrapJSObject(InterfaceXml, this._shell);
        this._object.export(Gio.DBus.session, '/org/wendle/TestShell');
        this._name = Gio.bus_own_name(Gio.BusType.SESSION, 'org.wendle.TestShell',
            Gio.BusNameOwnerFlags.NONE, null, null, null);
        if (Main.layoutManager._startingUp)
            this._startedId = Main.layoutManager.connect('startup-complete', () => this._started());
        else
            this._started();
    }

    disable() {
        if (this._startedId)
            Main.layoutManager.disconnect(this._startedId);
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._keyboard = null;
    }

    _started() {
        Main.overview.hide();
        const seat = Clutter.get_default_backend().get_default_seat();
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        // Shift pressed and released: a key that types nothing.
        for (const state of [Clutter.KeyState.PRESSED, Clutter.KeyState.RELEASED])
            this._keyboard.notify_keyval(GLib.get_monotonic_time(), Clutter.KEY_Shift_L, state);
        const command = GLib.getenv('WENDLE_SESSION_STARTED');
        if (command)
            GLib.spawn_async(null, [command], null, GLib.SpawnFlags.DEFAULT, null);
    }
}

function init() {
    return new Extension();
}
