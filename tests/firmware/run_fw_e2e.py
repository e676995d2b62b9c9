#!/usr/bin/env python3
"""The real dravik under Xvfb against the brick's firmware on the emulated board (avr-harness):
"Verbindung?" and the six built-in programs, driven by real X input (the helpers of tests/e2e).

  run_fw_e2e.py program CAPTION BINDIR   the program's first 10 s of pins against the virtual brick's log
  run_fw_e2e.py fresh_board BINDIR       a board reset by the opening and held by its boot loader is reached
Environment: AVR_HARNESS, FIRMWARE_ELF, UNIT_SYMBOL, VB_MOTOR_LOG."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run_e2e as e2e  # noqa: E402

WINDOW_UNITS = 1000   # what is compared: the first 10 s of brick time
SPEED = "2"           # the board runs twice as fast as the wall clock, the link's timing allows it

# Window coordinates of the program labels (their centres in the design).
LABELS = {
    "2 x VOR": (264, 350),
    "QUADRAT": (264, 366),
    "BIS HINDERNIS FAHREN (5 x)": (264, 388),
    "AUF BLATT FAHREN": (264, 420),
    "AUF SPUR FAHREN  (rechts herum)": (264, 460),
    "AUF SPUR FAHREN     (egal wie rum)": (264, 508),
}
START = (372, 388)
STOP = (372, 484)

# Sensor scripts, in units from the program's start: (kind, input, unit, value), as the
# virtual brick's ScriptedEnvironment takes them. Light levels keep clear of the programs' 45.
TRACK = [("light", 1, 0, 20), ("light", 1, 150, 60), ("light", 1, 300, 30), ("light", 1, 520, 70),
         ("light", 1, 700, 25), ("light", 1, 880, 80)]
SCRIPTS = {
    "2 x VOR": [],
    "QUADRAT": [],
    "BIS HINDERNIS FAHREN (5 x)": [("contact", 0, 150, 1), ("contact", 0, 156, 0),
                                   ("contact", 0, 420, 1), ("contact", 0, 430, 0),
                                   ("contact", 0, 760, 1), ("contact", 0, 765, 0)],
    "AUF BLATT FAHREN": [("light", 1, 0, 90), ("light", 1, 200, 30), ("light", 1, 230, 85),
                         ("light", 1, 600, 10), ("light", 1, 625, 95)],
    "AUF SPUR FAHREN  (rechts herum)": TRACK,
    "AUF SPUR FAHREN     (egal wie rum)": TRACK,
}


class Harness:
    """avr-harness with the firmware: its pty, and its timeline lines as they come."""

    def __init__(self, options, script_lines=()):
        self.dir = tempfile.mkdtemp(prefix="dravik-fw-")
        script = os.path.join(self.dir, "inputs.script")
        with open(script, "w") as f:
            f.write("\n".join(script_lines) + "\n")
        cmd = [os.environ["AVR_HARNESS"], "--script", script, "--eeprom", os.path.join(self.dir, "eeprom"),
               *options, os.environ["FIRMWARE_ELF"]]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.pty = self.proc.stdout.readline().strip()
        assert self.pty.startswith("/dev/"), f"no pty from the harness: {self.pty!r}"
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                obj = json.loads(line)
            except ValueError:
                continue
            with self.lock:
                self.lines.append(obj)

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def wait_for(self, pred, what, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for obj in self.snapshot():
                if pred(obj):
                    return obj
            assert self.proc.poll() is None, f"the harness ended ({self.proc.returncode}) waiting for {what}"
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}")

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
            except BrokenPipeError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def all_braked(lines):
    """Whether the last state of every output is the brake."""
    state = {}
    for o in lines:
        if "out" in o:
            state[o["out"]] = o["dir"]
    return len(state) == 3 and all(d == "brake" for d in state.values())


def use_serial(device):
    config = tempfile.mkdtemp(prefix="dravik-fw-config-")
    os.makedirs(os.path.join(config, "Dravik"))
    with open(os.path.join(config, "Dravik", "brick.conf"), "w") as f:
        f.write(f"[link]\nkind=serial\ndevice={device}\nbaud=115200\n")
    os.environ["XDG_CONFIG_HOME"] = config


def start_dravik(bindir):
    proc = subprocess.Popen([os.path.join(bindir, "dravik")])
    main = e2e.find_window("Dravik")
    assert main is not None, "the main window did not appear"
    return proc, main


def connect(harness, main):
    """Clicks "Verbindung?"; its "OK" plays system sound 5 on the brick, which the buzzer shows."""
    e2e.at(main, e2e.BUTTON1)
    e2e.xdo("click", 1)
    shots = os.environ.get("DRAVIK_E2E_SHOTS")
    try:
        harness.wait_for(lambda o: o.get("buzzer", 0) > 0, '"Verbindung?" to say OK (the brick\'s sound)', timeout=20)
    finally:
        if shots:
            subprocess.run(["import", "-window", "root", os.path.join(shots, f"fw-connected-{os.getpid()}.png")])


def firmware_log(lines):
    """The pins from the anchor (the program's first drive) for WINDOW_UNITS, in the firmware's
    own units: each output's state at the start, then its changes, repeats merged."""
    anchor = next(o for o in lines if o.get("event") == "anchor")
    start = anchor["u"]
    state = {}
    for o in lines:
        if "out" in o and o["t"] < anchor["t"]:
            state[o["out"]] = (o["dir"], o["duty"])
    log = [(0, i, *state[i]) for i in range(3)]
    for o in lines:
        if "out" in o and o["t"] >= anchor["t"] and o["u"] - start < WINDOW_UNITS:
            if state[o["out"]] != (o["dir"], o["duty"]):
                state[o["out"]] = (o["dir"], o["duty"])
                log.append((o["u"] - start, o["out"], o["dir"], o["duty"]))
    return log


def virtual_log(caption, script):
    """The virtual brick's log, seeded as a fresh one is: so is the firmware after its boot."""
    args = [os.environ["VB_MOTOR_LOG"], caption, str(WINDOW_UNITS)]
    for step in script:
        args += [str(v) for v in step]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return [(int(u), int(i), d, int(duty)) for u, i, d, duty in (line.split() for line in out.splitlines())]


def ordered(log):
    # Within a unit, outputs change in the order the statement lists them on both sides;
    # keep each output's own order, compare the outputs side by side.
    return sorted(log, key=lambda e: (e[0], e[1]))


def harness_script(script):
    lines = []
    for kind, inp, unit, value in script:
        command = f"bumper {'pressed' if value else 'released'}" if kind == "contact" else f"light {inp} {value}"
        # Unit 0 holds from before the start, as in the virtual brick's script.
        lines.append(command if unit == 0 else f"at unit+{unit} {command}")
    lines.append(f"at unit+{WINDOW_UNITS} say window-end")
    return lines


def program(caption, bindir):
    script = SCRIPTS[caption]
    harness = Harness(["--speed", SPEED, "--unit-symbol", os.environ["UNIT_SYMBOL"]], harness_script(script))
    use_serial(harness.pty)
    proc, main = start_dravik(bindir)
    try:
        connect(harness, main)
        e2e.log(f"download {caption}")
        e2e.at(main, LABELS[caption])
        e2e.xdo("click", 1)
        e2e.at(main, START)
        e2e.xdo("click", 1)
        harness.wait_for(lambda o: o.get("event") == "anchor", "the program to start", timeout=20)
        harness.wait_for(lambda o: o.get("event") == "window-end", "10 s of the program",
                         timeout=WINDOW_UNITS / 100 / float(SPEED) * 4 + 10)
        e2e.at(main, STOP)
        e2e.xdo("click", 1)
        # The window is closed once STOP has acted, as a user would: every output braked.
        e2e.wait_for(lambda: all_braked(harness.snapshot()), "STOP to brake the motors", timeout=10)
        e2e.end_program(main, proc)
    finally:
        if proc.poll() is None:
            proc.kill()
        harness.stop()
    got = ordered(firmware_log(harness.snapshot()))
    want = ordered(virtual_log(caption, script))
    if got != want:
        raise AssertionError("firmware and virtual brick differ:\n  firmware: %s\n  virtual:  %s" % (got, want))
    e2e.log(f"{len(got)} changes alike")


def fresh_board(bindir, boot_ms):
    """The real boards reset when the port opens and their boot loader holds the firmware for a
    while: "Verbindung?" still says OK."""
    harness = Harness(["--reset-on-open", "--boot-delay", boot_ms])
    use_serial(harness.pty)
    proc, main = start_dravik(bindir)
    try:
        connect(harness, main)
        lines = harness.snapshot()
        reset = next(o for o in lines if o.get("event") == "reset-on-open")
        sound = next(o for o in lines if o.get("buzzer", 0) > 0)
        e2e.log(f"reset at {reset['t']} us, OK's sound at {sound['t']} us")
        e2e.end_program(main, proc)
    finally:
        if proc.poll() is None:
            proc.kill()
        harness.stop()


if __name__ == "__main__":
    case, rest = sys.argv[1], sys.argv[2:]
    runtime = tempfile.mkdtemp(prefix="dravik-fw-e2e-")
    os.chmod(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ.setdefault("XDG_STATE_HOME", tempfile.mkdtemp(prefix="dravik-fw-e2e-state-"))
    globals()[case](*rest)
    print(f"{case}: ok")
