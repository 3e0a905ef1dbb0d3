#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program asked to end by a signal while its settings cannot be saved: it reports the
failed save on standard error and ends, instead of waiting behind a message box that nobody
may be there to close (a session logging out, a service manager stopping it).

Usage: termination_save_test.py PATH_TO_VELLUMARK_SCRIPT_CREATOR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
SETTINGS = "Dizirirere.ini"
# Generous: the machine may be busy; each wait ends as soon as its condition holds.
WAIT_SECONDS = 60


def catches(pid, signal_number):
    """Whether the process has a handler for the signal (its SigCgt mask in /proc)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal_number - 1)) != 0
    except FileNotFoundError:
        pass
    return False


class TerminationTest(unittest.TestCase):
    def start_beside(self, folder):
        """The program from a copy in `folder`, so that its settings file is the one there."""
        program = os.path.join(folder, "vellumark-script-creator")
        shutil.copy(PROGRAM, program)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=folder,
                   XDG_CONFIG_HOME=os.path.join(folder, "config"))
        return subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def end_with(self, process, signal_number):
        deadline = time.monotonic() + WAIT_SECONDS
        while not catches(process.pid, signal_number):
            self.assertIsNone(process.poll(), "the program ended before it was asked to")
            self.assertLess(time.monotonic(), deadline, "the program never took the signal")
            time.sleep(0.05)
        process.send_signal(signal_number)
        try:
            _, err = process.communicate(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            self.fail("the program did not end when asked to")
        return process.returncode, err

    def test_a_failed_save_is_reported_and_the_program_ends(self):
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal_number.name), \
                    tempfile.TemporaryDirectory() as folder:
                # The settings file is a link into a folder that does not exist.
                os.symlink(os.path.join(folder, "missing", SETTINGS),
                           os.path.join(folder, SETTINGS))
                code, err = self.end_with(self.start_beside(folder), signal_number)
                self.assertEqual(code, 0, err)
                self.assertIn("vellumark-script-creator: Unable to write to ", err)
                self.assertFalse(os.path.exists(os.path.join(folder, "missing")))

    def test_a_good_save_still_happens(self):
        with tempfile.TemporaryDirectory() as folder:
            code, err = self.end_with(self.start_beside(folder), signal.SIGTERM)
            self.assertEqual(code, 0, err)
            self.assertEqual(err.count("Unable to write"), 0, err)
            with open(os.path.join(folder, SETTINGS), "rb") as settings:
                self.assertIn(b"[TorvanZovuvu]", settings.read())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
