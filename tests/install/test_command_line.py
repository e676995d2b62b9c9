#!/usr/bin/env python3
"""dravik's command line, run with no display: answers go to the right stream with the right exit code."""

import os
import re
import subprocess
import sys

# arguments, exit code, pattern of standard output, pattern of standard error (empty: nothing printed;
# None: not checked)
CASES = [
    (["--help"], 0, r"^Aufruf: dravik \[OPTION\]\n.*--version", ""),
    (["-h"], 0, r"^Aufruf: dravik", ""),
    (["--version"], 0, r"^dravik \d+\.\d+(\.\d+)?\n$", ""),
    (["--help", "--bogus"], 0, r"^Aufruf: dravik", ""),
    (["--bogus"], 2, "", r"^dravik: unbekannte Option „--bogus“\nAufruf: dravik \[--help \| --version\]\n$"),
    (["-x"], 2, "", r"unbekannte Option „-x“"),
    (["datei.txt"], 2, "", r"^dravik: unerwartetes Argument „datei.txt“\n"),
    # Every argument is looked at, the benchmark's hidden option included.
    (["--quit-after-first-paint", "--bogus"], 2, "", r"^dravik: unbekannte Option „--bogus“\n"),
    (["--quit-after-first-paint", "--version"], 0, r"^dravik \d", ""),
    # Qt's own options reach Qt; only unknown options of ours are refused.
    (["-platform", "offscreen", "--quit-after-first-paint"], 0, None, None),
    (["--platform", "offscreen", "-display", ":7", "-style", "Fusion", "-reverse", "-qwindowgeometry",
      "300x200+5+5", "--quit-after-first-paint"], 0, None, None),
    (["-platform", "offscreen", "-style=Fusion", "--quit-after-first-paint"], 0, None, None),
    (["-platform", "offscreen", "--bogus"], 2, "", r"^dravik: unbekannte Option „--bogus“\n"),
    (["-style"], 2, "", r"^dravik: die Option „-style“ braucht einen Wert\n"),
    (["--version", "-platform", "offscreen"], 0, r"^dravik \d", ""),
]


def main(dravik, version):
    # No display and no platform: anything that tried to open a window would fail differently.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    failures = []
    for args, code, out_re, err_re in CASES:
        run = subprocess.run([dravik, *args], capture_output=True, text=True, env=env, timeout=20)
        problems = []
        if run.returncode != code:
            problems.append(f"exit code {run.returncode}, expected {code}")
        for name, got, pattern in (("stdout", run.stdout, out_re), ("stderr", run.stderr, err_re)):
            if pattern is None:  # the window opened: whatever Qt prints is not ours to check
                continue
            if (pattern == "" and got != "") or (pattern and not re.search(pattern, got, re.S)):
                problems.append(f"{name} {got!r} does not match {pattern!r}")
        if problems:
            failures.append(f"dravik {' '.join(args)}: " + "; ".join(problems))
    run = subprocess.run([dravik, "--version"], capture_output=True, text=True, env=env, timeout=20)
    if run.stdout.strip() != f"dravik {version}":
        failures.append(f"--version gives {run.stdout.strip()!r}, the project's version is {version}")
    if failures:
        raise SystemExit("\n".join(failures))
    print("command line: ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
