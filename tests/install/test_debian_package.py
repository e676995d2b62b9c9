#!/usr/bin/env python3
"""The Debian package as a packager checks it: built by CPack from the build folder, clean
under lintian (no error, no warning), installable with its dependencies, and its dravik
starts from the unpacked files under Xvfb."""

import glob
import os
import subprocess
import sys
import tempfile


def run(*args, **kw):
    print("+", " ".join(args), file=sys.stderr)
    return subprocess.run(args, text=True, capture_output=True, **kw)


def main(build, e2e):
    with tempfile.TemporaryDirectory(prefix="dravik-deb-") as tmp:
        made = run("cpack", "-G", "DEB", "-B", tmp, cwd=build)
        assert made.returncode == 0, made.stdout + made.stderr
        debs = glob.glob(os.path.join(tmp, "dravik_*.deb"))
        assert len(debs) == 1, f"expected one package, found {debs}"
        deb = debs[0]

        fields = run("dpkg-deb", "-f", deb, "Package", "Depends").stdout
        assert "fonts-liberation" in fields and "libqt6widgets6" in fields and "qt6-translations-l10n" in fields, fields

        lint = run("lintian", "--no-tag-display-limit", deb)
        tags = [line for line in lint.stdout.splitlines() if line[:2] in ("E:", "W:")]
        assert not tags, "lintian:\n" + "\n".join(tags)

        # Every dependency resolves on this system (a dry run needs no root and changes nothing).
        dry = run("apt-get", "install", "--simulate", "--no-install-recommends", deb)
        assert dry.returncode == 0, dry.stdout + dry.stderr

        root = os.path.join(tmp, "root")
        unpacked = run("dpkg-deb", "-x", deb, root)
        assert unpacked.returncode == 0, unpacked.stderr
        started = subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xvfb-run-own"), "-a", "-s", "-screen 0 1280x1024x24", "/usr/bin/python3", e2e,
                                  "installed_program", os.path.join(root, "usr")],
                                 env={**os.environ, "QT_QPA_PLATFORM": "xcb"}, timeout=120)
        assert started.returncode == 0, "the packaged dravik did not run"
    print("debian package: ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
