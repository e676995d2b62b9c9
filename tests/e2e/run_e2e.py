#!/usr/bin/env python3
"""End-to-end checks of the real dravik binary under Xvfb, driven with xdotool and X client messages."""

import json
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


def stacking():
    """The client windows from the bottom up, as the window manager stacks them."""
    d = display.Display()
    try:
        root = d.screen().root
        prop = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST_STACKING"), X.AnyPropertyType)
        return list(prop.value) if prop else []
    finally:
        d.close()


def windows_named(name):
    """The X ids of the visible windows whose name is exactly name."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], capture_output=True, text=True)
    return [int(wid) for wid in out.stdout.split()
            if subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip() == name]


def window_kind(window_id):
    """The window's _NET_WM_WINDOW_TYPE ("normal", "dialog"...) and the window it is transient for."""
    d = display.Display()
    try:
        w = d.create_resource_object("window", window_id)
        types = w.get_full_property(d.intern_atom("_NET_WM_WINDOW_TYPE"), X.AnyPropertyType)
        kind = d.get_atom_name(types.value[0]).removeprefix("_NET_WM_WINDOW_TYPE_").lower() if types else ""
        owner = w.get_full_property(d.intern_atom("WM_TRANSIENT_FOR"), X.AnyPropertyType)
        return kind, (int(owner.value[0]) if owner else None)
    finally:
        d.close()


def find_kind(name, kind, timeout=15.0):
    """A window of that name and _NET_WM_WINDOW_TYPE, or None: the program's boxes bear its name too."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for wid in windows_named(name):
            if window_kind(wid)[0] == kind:
                return wid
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
    # A round trip, not a flush: a connection closed right after a flush was seen to lose the
    # request now and then, the window never hearing of it.
    d.sync()
    d.close()


def close_and_wait(window_id, proc, timeout=20.0):
    """The program's exit code once its window was closed; a program that does not end fails.
    (The timeout leaves room for a sanitizer's leak check at exit.)"""
    request_close(window_id)
    return wait_exit(proc, timeout=timeout)


def end_program(window_id, proc):
    """Closes the window and expects exit code 0."""
    rc = close_and_wait(window_id, proc)
    assert rc == 0, f"exit code {rc}, expected 0"


def close_until(window_id, ended, what, timeout=20.0):
    """close_and_wait for a window of a program we did not start: closes it and waits for ended()."""
    request_close(window_id)
    wait_for(ended, what, timeout=timeout)


def wait_exit(proc, timeout=20.0):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        # Where it hangs, for whoever reads the log.
        if shutil.which("gdb"):
            subprocess.run(["gdb", "-p", str(proc.pid), "-batch", "-ex", "thread apply all bt 25"],
                           stdout=sys.stderr, stderr=subprocess.STDOUT, timeout=60)
        proc.kill()
        raise SystemExit("the program did not end")


def no_plugin(bindir):
    # The program alone, without its control plugins next to it.
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "dravik")
        shutil.copy2(os.path.join(bindir, "dravik"), exe)
        proc = subprocess.Popen([exe])
        report = find_kind("Dravik", "dialog")
        assert report is not None, "no start-up error report appeared"
        assert find_kind("Dravik", "normal", timeout=0.5) is None, "the main window was shown"
        # The box may still be settling (mapped, focused): answer it until the program ends.
        deadline = time.time() + 15
        while proc.poll() is None and time.time() < deadline:
            wid = find_kind("Dravik", "dialog", timeout=1.0)
            if wid is not None:
                # With no window manager the keyboard follows the pointer: put it on the box, then press Return.
                subprocess.run(["xdotool", "mousemove", "--window", str(wid), "20", "20"], capture_output=True)
                subprocess.run(["xdotool", "key", "Return"], capture_output=True)
            time.sleep(0.2)
        rc = wait_exit(proc)
        assert rc == 1, f"exit code {rc}, expected 1"


def close_exits_zero(bindir):
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    main = find_window("Dravik")
    assert main is not None, "the main window did not appear"
    rc = close_and_wait(main, proc)
    assert rc == 0, f"exit code {rc}, expected 0"


def bad_settings_close_exits_zero(bindir):
    # A faulty settings file must not keep the window from closing: there is no link to release.
    config = tempfile.mkdtemp(prefix="dravik-e2e-config-")
    os.makedirs(os.path.join(config, "Dravik"))
    with open(os.path.join(config, "Dravik", "brick.conf"), "w") as f:
        f.write("[link]\nkind=bogus\n")
    os.environ["XDG_CONFIG_HOME"] = config
    close_exits_zero(bindir)


def error_box_on_the_window(bindir):
    """An error box is titled as the window, belongs to it, and opens centred on it."""
    config = tempfile.mkdtemp(prefix="dravik-e2e-config-")
    os.makedirs(os.path.join(config, "Dravik"))
    with open(os.path.join(config, "Dravik", "brick.conf"), "w") as f:
        f.write("[link]\nkind=bogus\n")
    os.environ["XDG_CONFIG_HOME"] = config
    wm = start_window_manager()   # centred means frame on frame, as a window manager draws them
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    try:
        main = find_kind("Dravik", "normal")
        assert main is not None, "the main window did not appear"
        wait_for(lambda: outer_frame(main)[1] != (0, 0, 0, 0), "the window's frame")
        at(main, BUTTON1)
        xdo("click", 1)
        box = find_kind("Dravik", "dialog")
        assert box is not None, "no error box titled Dravik appeared"
        assert window_kind(box)[1] == main, f"the box is transient for {window_kind(box)[1]}, not for the window {main}"
        (bx, by, bw, bh), _ = outer_frame(box)
        (mx, my, mw, mh), _ = outer_frame(main)
        off = (bx + bw / 2 - (mx + mw / 2), by + bh / 2 - (my + mh / 2))
        # Within the difference of their frames (a dialog has no bottom handle).
        assert abs(off[0]) <= 3 and abs(off[1]) <= 3, f"the box is {off} off the window's centre"
        # The box has the keyboard: Return closes it.
        xdo("key", "Return")
        wait_for(lambda: find_kind("Dravik", "dialog", timeout=0.2) is None, "Return to close the box")
        rc = close_and_wait(main, proc)
        assert rc == 0, rc
    finally:
        if proc.poll() is None:
            proc.kill()
        wm.terminate()
        wm.wait(timeout=10)


def socket_path():
    """Where the control looks for its brick server by default."""
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "dravik", "brick.sock")


def brick_state(bindir):
    """The brick server's STATE, read as an observer."""
    out = subprocess.run([os.path.join(bindir, "brick-sim"), "--query", "--socket", socket_path()],
                         capture_output=True, text=True, timeout=10)
    assert out.returncode == 0, f"query failed: {out.stderr}"
    return json.loads(out.stdout)


def wait_for(predicate, what, timeout=5.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


# Window coordinates of the designed fields (client area at the window's origin).
BUTTON1 = (64 + 192, 288 + 12)
VOR = (64 + 48 + 25, 328 + 8 + 6)
QUADRAT = (216 + 8 + 40, 320 + 40 + 6)
START = (216 + 96 + 60, 320 + 24 + 44)
STOP = (216 + 96 + 60, 320 + 120 + 44)


T0 = time.time()


def log(what):
    print(f"{time.time() - T0:6.2f}s {what}", file=sys.stderr)


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def at(window, point):
    xdo("mousemove", "--window", window, point[0], point[1])


def start_headless_server(bindir):
    """A brick server without its window, where the control will look for one: the simulator's
    window would only cover Dravik's, which these cases drive by position."""
    server = subprocess.Popen([os.path.join(bindir, "brick-sim"), "--headless", "--socket", socket_path()])
    wait_for(lambda: os.path.exists(socket_path()), "the headless brick server")
    return server


def stop(server):
    server.terminate()
    server.wait(timeout=10)


def mapped(proc, library):
    """Whether the running program has a library of that file name loaded."""
    with open(f"/proc/{proc.pid}/maps") as maps:
        return any(line.rstrip().endswith("/" + library) for line in maps)


def drives_brick_server(bindir):
    """Real input on the real window moves the motors of the brick server's brick."""
    server = start_headless_server(bindir)
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    try:
        main = find_window("Dravik")
        assert main is not None, "the main window did not appear"
        # The link and the libraries behind it load with the first call, not before the window.
        for library in ("spirit_link.so", "libQt6Multimedia.so.6", "libQt6Network.so.6"):
            assert not mapped(proc, library), f"{library} loaded before the first call"
        log('at(main, BUTTON1)')
        at(main, BUTTON1)
        xdo("click", 1)
        wait_for(lambda: os.path.exists(socket_path()), "the brick server")
        wait_for(lambda: mapped(proc, "spirit_link.so"), "the first call to load the link")
        motors = lambda: brick_state(bindir)["motors"]
        log('# Holding VOR')
        # Holding VOR drives motors 0 and 2 forward; the release stops them.
        at(main, VOR)
        xdo("mousedown", 1)
        wait_for(lambda: motors()[0]["on"] and motors()[2]["on"], "VOR to start the motors")
        assert motors()[0]["forward"] and motors()[2]["forward"]
        time.sleep(1.0)   # held over a healthy link, the motors keep running
        assert motors()[0]["on"] and motors()[2]["on"], "the motors stopped while VOR was held"
        log('xdo("mouseup", 1)')
        xdo("mouseup", 1)
        wait_for(lambda: not motors()[0]["on"] and not motors()[2]["on"], "the release to stop the motors")
        log('# QUADRAT then START')
        # QUADRAT then START runs the square on the server's brick.
        at(main, QUADRAT)
        xdo("click", 1)
        at(main, START)
        xdo("click", 1)
        wait_for(lambda: brick_state(bindir)["running"], "the square to run")
        state = brick_state(bindir)
        assert state["running"][0]["slot"] == 1, state["running"]
        assert state["programs"][1], "slot 1 holds no program"
        log('wait_for(lambda: not motors()[')
        wait_for(lambda: not motors()[2]["forward"], "the first turn", timeout=4.0)
        log('at(main, STOP)')
        at(main, STOP)
        xdo("click", 1)
        wait_for(lambda: not brick_state(bindir)["running"], "STOP to end the run")
        assert not any(m["on"] for m in motors())
        log('close')
        rc = close_and_wait(main, proc)
        assert rc == 0, rc
    finally:
        if proc.poll() is None:
            proc.kill()
        stop(server)


def keys_drive_brick_server(bindir):
    """A cursor key held down (with the X server's auto-repeat) keeps the motors running; its release stops them."""
    server = start_headless_server(bindir)
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    try:
        main = find_window("Dravik")
        assert main is not None, "the main window did not appear"
        at(main, BUTTON1)
        xdo("click", 1)
        wait_for(lambda: os.path.exists(socket_path()), "the brick server")
        motors = lambda: brick_state(bindir)["motors"]
        subprocess.run(["xset", "r", "on"], capture_output=True)
        at(main, (600, 400))   # the pointer over the window's empty part, so the keys go to it
        xdo("keydown", "Up")
        wait_for(lambda: motors()[0]["on"] and motors()[2]["on"], "the up key to start the motors")
        log("held")
        samples = []
        deadline = time.time() + 2.0
        while time.time() < deadline:
            m = motors()
            samples.append(m[0]["on"] and m[2]["on"] and m[0]["forward"] and m[2]["forward"])
        xdo("keyup", "Up")
        assert all(samples), f"the motors stopped while the key was held: {samples}"
        wait_for(lambda: not any(m["on"] for m in motors()), "the key release to stop the motors")
        assert close_and_wait(main, proc) == 0
    finally:
        if proc.poll() is None:
            proc.kill()
        stop(server)


def sim_window_on_demand(bindir):
    """With no settings file, "Verbindung?" starts the brick server, which shows its window without
    taking the keyboard from Dravik; closing that window ends the server as its shutdown does."""
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    try:
        main = find_window("Dravik")
        assert main is not None, "the main window did not appear"
        xdo("windowfocus", "--sync", main)   # what a window manager gives the window clicked into
        at(main, BUTTON1)
        xdo("click", 1)
        sim = find_window("Baustein-Simulator")
        assert sim is not None, "the simulator window did not appear"
        assert os.path.exists(socket_path())
        assert len(brick_sim_pids(socket_path())) == 1, brick_sim_pids(socket_path())
        time.sleep(0.5)   # time for a window that wanted the focus to take it
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        log(f"focus {focus} main {main} sim {sim}")
        assert int(focus) != sim, "the simulator window took the keyboard focus"
        log("closing the simulator window")
        close_until(sim, lambda: not os.path.exists(socket_path()), "the socket file to go")
        wait_for(lambda: not brick_sim_pids(socket_path()), "the brick server to end")
        assert close_and_wait(main, proc) == 0
    finally:
        if proc.poll() is None:
            proc.kill()
        subprocess.run(["pkill", "-f", f"brick-sim --socket {socket_path()}"])


def start_window_manager():
    """openbox on the X server, once it manages windows: it runs its start-up command then.
    (Its check window on the root comes earlier; a window mapped in between was seen to stay unmanaged.)"""
    ready = os.path.join(os.environ["XDG_RUNTIME_DIR"], "wm-ready")
    wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {ready}"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(ready), "the window manager", timeout=10)
    return wm


def outer_frame(window_id):
    """The window's outer frame on the screen, from its client area and _NET_FRAME_EXTENTS."""
    d = display.Display()
    try:
        w = d.create_resource_object("window", window_id)
        geometry = w.get_geometry()
        origin = w.translate_coords(d.screen().root, 0, 0)
        extents = w.get_full_property(d.intern_atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
        left, right, top, bottom = list(extents.value) if extents else (0, 0, 0, 0)
        x, y = -origin.x, -origin.y
        return (x - left, y - top, geometry.width + left + right, geometry.height + top + bottom), (left, right, top, bottom)
    finally:
        d.close()


def window_placement(bindir, expected, tolerance="0"):
    """Under a real window manager, the window's outer frame (title bar and borders included) lies
    where expected says ("x,y,width,height" in screen pixels), within tolerance pixels."""
    want = [int(v) for v in expected.split(",")]
    slack = int(tolerance)
    wm = start_window_manager()
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    try:
        main = find_window("Dravik")
        assert main is not None, "the main window did not appear"
        seen = []

        def placed():
            frame, extents = outer_frame(main)
            seen.append((frame, extents))
            return extents != (0, 0, 0, 0) and all(abs(a - b) <= slack for a, b in zip(frame, want))
        try:
            wait_for(placed, "the window's frame", timeout=10)
        except AssertionError:
            raise AssertionError(f"outer frame (x, y, w, h) and extents (l, r, t, b) {seen[-1]}, expected {want}")
        screen = display.Display().screen()
        frame = seen[-1][0]
        assert frame[0] >= 0 and frame[1] >= 0 and frame[0] + frame[2] <= screen.width_in_pixels \
            and frame[1] + frame[3] <= screen.height_in_pixels, f"the frame {frame} leaves the screen"
        rc = close_and_wait(main, proc)
        assert rc == 0, f"exit code {rc}, expected 0"
    finally:
        if proc.poll() is None:
            proc.kill()
        wm.terminate()
        wm.wait(timeout=10)


def second_window_cascades(bindir):
    """A second Dravik window opens one frame down and right of the first, as desktops cascade."""
    wm = start_window_manager()
    first = subprocess.Popen([os.path.join(bindir, "dravik")])
    second = None
    try:
        one = find_kind("Dravik", "normal")
        assert one is not None, "the first window did not appear"
        wait_for(lambda: outer_frame(one)[1] != (0, 0, 0, 0), "the first window's frame")
        second = subprocess.Popen([os.path.join(bindir, "dravik")])
        wait_for(lambda: len([w for w in windows_named("Dravik") if window_kind(w)[0] == "normal"]) == 2,
                 "the second window", timeout=15)
        two = next(w for w in windows_named("Dravik") if w != one)
        (x1, y1, w1, h1), (_, _, top, _) = outer_frame(one)

        def cascaded():
            (x2, y2, w2, h2), margins = outer_frame(two)
            return margins != (0, 0, 0, 0) and (x2 - x1, y2 - y1, w2, h2) == (top, top, w1, h1)
        wait_for(cascaded, f"the second window at {top}, {top} from the first: {outer_frame(two)[0]}")
        for proc, window in ((second, two), (first, one)):
            rc = close_and_wait(window, proc)
            assert rc == 0, rc
    finally:
        for proc in (first, second):
            if proc is not None and proc.poll() is None:
                proc.kill()
        wm.terminate()
        wm.wait(timeout=10)


def designed_controls():
    """Every designed component of Dravik's window ("NOT-Aus", the fields, the labels, "START", "STOP",
    the lamp), from its design: name and (x, y, width, height) in its client area."""
    import xml.etree.ElementTree as ET
    design = ET.parse(os.path.join(os.path.dirname(__file__), "..", "..", "src", "form", "Unit1.ui")).getroot()

    def walk(widget, ox, oy):
        for child in widget.findall("widget"):
            rect = child.find("property[@name='geometry']/rect")
            x, y, w, h = (int(rect.find(k).text) for k in ("x", "y", "width", "height"))
            yield child.get("name"), (ox + x, oy + y, w, h)
            yield from walk(child, ox + x, oy + y)
    return list(walk(design.find("widget"), 0, 0))


def published_controls(pid):
    """The components as Dravik measured them once shown, from the server's environment."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        for entry in f.read().split(b"\0"):
            if entry.startswith(b"DRAVIK_WINDOW_CONTROLS="):
                text = entry.split(b"=", 1)[1].decode()
                return [(f"measured {i}", tuple(int(v) for v in r.split(","))) for i, r in enumerate(text.split(";"))]
    return []


def sim_window_beside(bindir, relation):
    """Under a real window manager, "Verbindung?" opens the simulator window framed and inside the
    screen: beside Dravik's where the screen has room ("clear"), else over the part of Dravik's
    window that holds none of its components ("controls"); never over a component."""
    wm = start_window_manager()
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    try:
        main = find_window("Dravik")
        assert main is not None, "the main window did not appear"
        wait_for(lambda: outer_frame(main)[1] != (0, 0, 0, 0), "Dravik's frame")
        scale = float(os.environ.get("QT_SCALE_FACTOR", "1"))
        at(main, tuple(int(v * scale) for v in BUTTON1))
        xdo("click", 1)
        sim = find_window("Baustein-Simulator")
        assert sim is not None, "the simulator window did not appear"
        screen = display.Display().screen()
        width, height = screen.width_in_pixels, screen.height_in_pixels
        seen = []

        def settled():
            # The frame is there and the window has been moved to its place (two looks alike).
            frame, extents = outer_frame(sim)
            seen.append(frame)
            return extents != (0, 0, 0, 0) and len(seen) > 1 and seen[-2] == frame
        wait_for(settled, "the simulator window's frame", timeout=10)
        time.sleep(0.3)
        sim_frame, extents = outer_frame(sim)
        dravik_frame, dravik_extents = outer_frame(main)
        shots = os.environ.get("DRAVIK_E2E_SHOTS")
        if shots:
            subprocess.run(["import", "-window", "root", os.path.join(shots, f"beside-{width}x{height}.png")])
        log(f"dravik {dravik_frame} simulator {sim_frame} extents {extents}")
        x, y, w, h = sim_frame
        assert extents[2] > 0, "the simulator window has no title bar"
        assert x >= 0 and y >= 0 and x + w <= width and y + h <= height, f"the frame {sim_frame} leaves the screen"
        dx, dy, dw, dh = dravik_frame
        overlap = x < dx + dw and dx < x + w and y < dy + dh and dy < y + h
        if relation == "clear":
            assert not overlap, f"the simulator {sim_frame} covers Dravik {dravik_frame}"
        # No component of Dravik's is covered, in screen pixels (scaled as the screen is).
        cx, cy = dx + dravik_extents[0], dy + dravik_extents[2]
        pids = brick_sim_pids(socket_path())
        controls = designed_controls() + (published_controls(pids[0]) if pids else [])
        assert len(controls) > len(designed_controls()), "Dravik did not tell its components' places"
        for name, (ux, uy, uw, uh) in controls:
            left, top = cx + ux * scale, cy + uy * scale
            right, bottom = left + uw * scale, top + uh * scale
            if left >= dx + dw or top >= dy + dh:
                continue  # scrolled out of Dravik's window on a screen smaller than it
            assert not (x < right and left < x + w and y < bottom and top < y + h), \
                f"the simulator {sim_frame} covers {name} at {(left, top, right - left, bottom - top)}"
        if overlap:
            # Over Dravik's empty part it stays above Dravik: a click into Dravik does not bury it.
            at(main, (int(8 * scale), int(120 * scale)))
            xdo("click", 1)
            time.sleep(0.3)
            wait_for(lambda: stacking().index(sim) > stacking().index(main),
                     "the simulator window above Dravik's after a click into Dravik", timeout=5)
        close_until(sim, lambda: not os.path.exists(socket_path()), "the brick server to end")
        end_program(main, proc)
    finally:
        if proc.poll() is None:
            proc.kill()
        for pid in brick_sim_pids(socket_path()):
            os.kill(pid, 15)
        wm.terminate()
        wm.wait(timeout=10)


def brick_sim_pids(sock):
    out = subprocess.run(["pgrep", "-f", f"brick-sim --socket {sock}"], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def installed_program(prefix):
    """The installed dravik, moved away from where it was installed: it finds its control
    plugin and starts its installed brick server, whose installed --query answers."""
    with tempfile.TemporaryDirectory() as tmp:
        moved = os.path.join(tmp, "prefix")
        shutil.copytree(prefix, moved, symlinks=True)
        helper = os.path.join(moved, "libexec", "dravik", "brick-sim")
        proc = subprocess.Popen([os.path.join(moved, "bin", "dravik")])
        sock = os.path.join(os.environ["XDG_RUNTIME_DIR"], "dravik", "brick.sock")
        try:
            main = find_window("Dravik")
            assert main is not None, "the installed program showed no window"
            d = display.Display()

            def has_icon():
                # Handed over just after the first paint, so it may follow the window by a moment.
                icon = d.create_resource_object("window", main).get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
                return icon is not None and len(icon.value) > 2
            wait_for(has_icon, "the window's icon")
            at(main, BUTTON1)
            xdo("click", 1)
            wait_for(lambda: os.path.exists(sock), "the brick server", timeout=10)
            pids = brick_sim_pids(sock)
            assert pids, "no brick server runs"
            exe = os.readlink(f"/proc/{pids[0]}/exe")
            assert exe == os.path.realpath(helper), f"the brick server runs from {exe}, not from {helper}"
            out = subprocess.run([helper, "--query", "--socket", sock], capture_output=True, text=True, timeout=10)
            assert out.returncode == 0, f"query failed: {out.stderr}"
            state = json.loads(out.stdout)
            assert len(state["motors"]) == 3, state
            rc = close_and_wait(main, proc)
            assert rc == 0, f"exit code {rc}, expected 0"
        finally:
            if proc.poll() is None:
                proc.kill()
            for pid in brick_sim_pids(sock):
                os.kill(pid, 15)


if __name__ == "__main__":
    case, bindir, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    runtime = tempfile.mkdtemp(prefix="dravik-e2e-")
    os.chmod(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ.setdefault("XDG_CONFIG_HOME", tempfile.mkdtemp(prefix="dravik-e2e-config-"))
    os.environ.setdefault("XDG_STATE_HOME", tempfile.mkdtemp(prefix="dravik-e2e-state-"))
    globals()[case](bindir, *extra)
    print(f"{case}: ok")
