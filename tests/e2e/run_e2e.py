#!/usr/bin/env python3
"""End-to-end checks of the real dravik binary under Xvfb, driven with xdotool and X client messages."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol


def find_window(name, timeout=15.0):
    """The X id of a window whose name is exactly name, or None."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                             capture_output=True, text=True)
        for wid in out.stdout.split():
            # xdotool matches without regard to case; the report is "dravik", the window "Dravik".
            got = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()
            if got == name:
                return int(wid)
        time.sleep(0.1)
    return None


def request_close(window_id):
    """What a window manager does for the close button: WM_DELETE_WINDOW."""
    d = display.Display()
    w = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event)
    d.flush()
    d.close()


def wait_exit(proc, timeout=20.0):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise SystemExit("the program did not end")


def no_plugin(bindir):
    # The program alone, without its control plugins next to it.
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "dravik")
        shutil.copy2(os.path.join(bindir, "dravik"), exe)
        proc = subprocess.Popen([exe])
        report = find_window("dravik")
        assert report is not None, "no start-up error report appeared"
        assert find_window("Dravik", timeout=0.5) is None, "the main window was shown"
        # The box may still be settling (mapped, focused): answer it until the program ends.
        deadline = time.time() + 15
        while proc.poll() is None and time.time() < deadline:
            wid = find_window("dravik", timeout=1.0)
            if wid is not None:
                subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], capture_output=True)
                subprocess.run(["xdotool", "key", "--window", str(wid), "Return"], capture_output=True)
            time.sleep(0.2)
        rc = wait_exit(proc)
        assert rc == 1, f"exit code {rc}, expected 1"


def close_exits_zero(bindir):
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    main = find_window("Dravik")
    assert main is not None, "the main window did not appear"
    request_close(main)
    rc = wait_exit(proc)
    assert rc == 0, f"exit code {rc}, expected 0"


if __name__ == "__main__":
    case, bindir = sys.argv[1], sys.argv[2]
    runtime = tempfile.mkdtemp(prefix="dravik-e2e-")
    os.chmod(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ.setdefault("XDG_CONFIG_HOME", tempfile.mkdtemp(prefix="dravik-e2e-config-"))
    globals()[case](bindir)
    print(f"{case}: ok")
