#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the real program in a real X server (Xvfb) under a real window manager (openbox), which
the offscreen tests cannot stand in for: the frame, the window manager's placement and the
moment at which the frame becomes known are theirs. Checks the first start's client area and
placement, and that restarting again and again leaves the saved frame as it was.

Usage: real_window_test.py PATH_TO_VELLUMARK_SCRIPT_CREATOR
Exits 77 (skipped) only where no X server or window manager can run here.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
SKIP = 77
TITLE = "^Vellumark Script Creator$"
SETTINGS = "Dizirirere.ini"
GEOMETRY_KEYS = ("top", "left", "width", "height")
# Generous: the machine may be busy, and a wait ends as soon as its condition holds.
WAIT_SECONDS = 60


def wait_for(condition, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class XSession:
    """An Xvfb on a free display number with openbox running on it."""

    def __init__(self):
        self.processes = []
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        with os.fdopen(read_end) as display_number:
            number = display_number.readline().strip()
        if not number:
            self.close()
            raise OSError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.processes.append(subprocess.Popen(
            ["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # The window manager is ready once it has announced itself on the root window.
        wait_for(lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), "openbox")

    def run(self, command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=WAIT_SECONDS).stdout

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class Measure:
    """The main window as the X server and the window manager see it."""

    def __init__(self, session, window):
        info = session.run(["xwininfo", "-id", window])
        number = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        self.client = (number("Absolute upper-left X"), number("Absolute upper-left Y"),
                       number("Width"), number("Height"))
        properties = session.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS",
                                  "WM_NORMAL_HINTS"])
        extents = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)",
                            properties)
        # left, right, top, bottom
        self.extents = tuple(int(n) for n in extents.groups()) if extents else None
        self.position_hint = re.search(r"(user|program) specified location", properties)

    def frame(self):
        left, right, top, bottom = self.extents
        x, y, width, height = self.client
        return (x - left, y - top, width + left + right, height + top + bottom)

    def __eq__(self, other):
        return (self.client, self.extents) == (other.client, other.extents)

    def __repr__(self):
        hint = self.position_hint.group(0) if self.position_hint else "no specified location"
        return f"client area {self.client}, frame extents {self.extents}, {hint}"


def read_geometry(path):
    with open(path, "rb") as settings:
        text = settings.read().decode("latin-1")
    values = dict(re.findall(r"^(top|left|width|height)=(-?\d+)\r?$", text, re.MULTILINE))
    return {key: int(values[key]) for key in GEOMETRY_KEYS if key in values}


class XSessionTest(unittest.TestCase):
    """Tests that share one X session with a window manager."""

    @classmethod
    def setUpClass(cls):
        cls.session = XSession()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()


class RealWindowTest(XSessionTest):

    def setUp(self):
        # A copy of the program in a folder of its own: the settings file goes beside it.
        self.folder = tempfile.mkdtemp(prefix="vellumark-real-window-")
        self.program = os.path.join(self.folder, "vellumark-script-creator")
        shutil.copy(PROGRAM, self.program)
        self.settings = os.path.join(self.folder, SETTINGS)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_once(self, looks_right=lambda measure: True):
        """Starts the program, measures its window once it has settled, ends it as the desktop
        does at log-out (SIGTERM, which saves the settings) and returns the measure. Settled:
        framed, the same in two readings a little apart, and `looks_right`, or else as it
        stands when the wait ends (a busy machine may take a while to place the window)."""
        env = dict(self.session.env, HOME=self.folder, XDG_CONFIG_HOME=self.folder)
        process = subprocess.Popen([self.program], env=env, cwd=self.folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            window = wait_for(lambda: self.main_window(process.pid), "the main window")
            measure = None
            deadline = time.monotonic() + WAIT_SECONDS
            while time.monotonic() < deadline:
                first = Measure(self.session, window)
                time.sleep(0.3)
                measure = Measure(self.session, window)
                if first.extents and first == measure and looks_right(measure):
                    break
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                _, errors = process.communicate(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                raise
        self.assertEqual(process.returncode, 0, errors)
        self.assertIsNotNone(measure.extents, "openbox never framed the window")
        return measure

    def main_window(self, pid):
        """The program's visible window that belongs to no other: its error boxes, which it
        shows at start-up for folders that do not exist, are transient for the main window."""
        for window in self.session.run(["xdotool", "search", "--onlyvisible", "--pid",
                                        str(pid), "--name", TITLE]).split():
            properties = self.session.run(["xprop", "-id", window, "WM_TRANSIENT_FOR",
                                           "WM_NAME"])
            if ("WM_TRANSIENT_FOR:  not found" in properties and
                    '"Vellumark Script Creator"' in properties):
                return window
        return None

    def test_first_start_and_twenty_restarts(self):
        first = self.run_once(lambda measure: measure.client[2:] == (544, 612))
        # The designed client area, placed where the window manager places new windows: no
        # position was asked for.
        self.assertEqual(first.client[2:], (544, 612))
        self.assertIsNone(first.position_hint)
        saved = read_geometry(self.settings)
        left, top, _, outer_height = first.frame()
        self.assertEqual(saved, {"top": top, "left": left, "width": 560, "height": outer_height})

        def restored(measure):
            return (measure.frame()[:2] == (saved["left"], saved["top"]) and
                    measure.client[2:] == (544, 612))

        for run in range(20):
            measure = self.run_once(restored)
            # Enough to tell a misplacement by the program from one by the window manager.
            context = f"run {run}: {measure!r}, saved {read_geometry(self.settings)}"
            # The saved frame comes back: its corner where it was, its client area as tall.
            self.assertEqual(measure.frame()[:2], (saved["left"], saved["top"]), context)
            self.assertEqual(measure.client[2:], (544, 612), context)
            self.assertEqual(read_geometry(self.settings), saved, context)

    def test_stored_frame_without_a_position(self):
        # A malformed top: the position is left to the window manager, the height is restored.
        with open(self.settings, "wb") as settings:
            settings.write(b"[TorvanZovuvu]\r\ntop=abc\r\nheight=500\r\nthumb_folder=\r\n"
                           b"files_folder=\r\n")
        measure = self.run_once(lambda measure: measure.frame()[3] == 500)
        self.assertIsNone(measure.position_hint)
        self.assertEqual(measure.frame()[3], 500)
        self.assertEqual(read_geometry(self.settings)["height"], 500)


def main():
    global PROGRAM
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv[1])
    missing = [tool for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop")
               if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: no real X session can run here (missing: " + ", ".join(missing) +
              "; scripts/install-dependencies.sh test installs them)")
        sys.exit(SKIP)
    try:
        XSession().close()
    except (OSError, AssertionError) as failure:
        print(f"SKIPPED: no X server can run here ({failure})")
        sys.exit(SKIP)
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
