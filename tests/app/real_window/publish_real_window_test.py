#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The "Publish..." dialog of the real program in a real X server (Xvfb) under openbox, worked
as a keyboard user works it (xdotool): a site on an OpenSSH server of the test's own, its host
key trusted on first contact, the gallery published with its page, then one changed picture
published again. With VELLUMARK_SCREENSHOT set, the screen after the first publish is saved
there.

Usage: publish_real_window_test.py PATH_TO_VELLUMARK_SCRIPT_CREATOR
Exits 77 (skipped) only where no X server, window manager or sshd can run here.
"""

import getpass
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_window_test  # noqa: E402  (the X session and the waits)

from real_window_test import wait_for  # noqa: E402

PROGRAM = None
SKIP = 77
SSHD = "/usr/sbin/sshd"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SshServer:
    """sshd on 127.0.0.1 serving internal-sftp to the user the test runs as, by key only."""

    def __init__(self, folder):
        self.folder = folder
        self.port = free_port()
        self.user = getpass.getuser()
        for name in ("host", "client"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(folder, name)], check=True, timeout=60)
        self.client_key = os.path.join(folder, "client")
        shutil.copy(self.client_key + ".pub", os.path.join(folder, "authorized_keys"))
        self.site = os.path.join(folder, "site")
        os.mkdir(self.site)
        config = os.path.join(folder, "sshd_config")
        with open(config, "w", encoding="utf-8") as file:
            file.write(f"Port {self.port}\nListenAddress 127.0.0.1\n"
                       f"HostKey {folder}/host\nPidFile {folder}/sshd.pid\n"
                       f"AuthorizedKeysFile {folder}/authorized_keys\n"
                       "PermitRootLogin prohibit-password\nPasswordAuthentication no\n"
                       "StrictModes no\nSubsystem sftp internal-sftp\n")
        self.process = subprocess.Popen([SSHD, "-D", "-e", "-f", config],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                return False
        wait_for(listening, "sshd")
        fingerprint = subprocess.run(["ssh-keygen", "-lf", os.path.join(folder, "host.pub")],
                                     capture_output=True, text=True, check=True, timeout=60)
        self.fingerprint = fingerprint.stdout.split()[1]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)


class PublishRealWindowTest(real_window_test.XSessionTest):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vellumark-publish-window-")
        self.server = SshServer(self.folder)
        self.program = os.path.join(self.folder, "vellumark-script-creator")
        shutil.copy(PROGRAM, self.program)
        for side in ("full", "thumbs"):
            os.mkdir(os.path.join(self.folder, side))
            for name in ("a.jpg", "b.jpg", "c d.jpg"):
                with open(os.path.join(self.folder, side, name), "w", encoding="utf-8") as file:
                    file.write(f"{side} {name}")
        with open(os.path.join(self.folder, "Dizirirere.ini"), "w", encoding="latin-1",
                  newline="") as file:
            file.write(f"[TorvanZovuvu]\r\nthumb_folder={self.folder}/thumbs\r\n"
                       f"files_folder={self.folder}/full\r\nthumb_alias=/g/thumbs/\r\n"
                       "files_alias=/g/full/\r\n")

    def tearDown(self):
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def xdotool(self, *arguments):
        return self.session.run(["xdotool", *arguments])

    def keys(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.2)

    def type(self, text):
        self.xdotool("type", "--delay", "10", text)
        time.sleep(0.2)

    def window_named(self, pid, title):
        """The program's viewable window of that title. (xdotool's --pid and --onlyvisible do
        not combine: with both, it also finds hidden windows.)"""
        for window in self.xdotool("search", "--onlyvisible", "--name", title).split():
            if self.xdotool("getwindowpid", window).strip() == str(pid):
                return window
        return None

    def press_until(self, key, condition, what):
        """Presses `key` until `condition` holds: a press while a run is still under way (its
        buttons disabled) does nothing, as it would for a user, who would press again."""
        def pressed_and_done():
            self.keys(key)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if condition():
                    return True
                time.sleep(0.1)
            return False
        wait_for(pressed_and_done, what)

    def site_file(self, path):
        try:
            with open(os.path.join(self.server.site, path), encoding="utf-8") as file:
                return file.read()
        except OSError:
            return None

    def test_publish_from_the_dialog_with_the_keyboard(self):
        env = dict(self.session.env, HOME=self.folder,
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                   XDG_CACHE_HOME=os.path.join(self.folder, "cache"))
        process = subprocess.Popen([self.program], env=env, cwd=self.folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            window = wait_for(lambda: self.window_named(process.pid,
                                                        "^Vellumark Script Creator$"),
                              "the main window")
            time.sleep(1)
            # "Publish..." in the header band, at (398, 6) in the client area, 54 by 21.
            geometry = self.session.run(["xwininfo", "-id", window])
            x = int(geometry.split("Absolute upper-left X:")[1].split()[0])
            y = int(geometry.split("Absolute upper-left Y:")[1].split()[0])
            self.xdotool("mousemove", str(x + 425), str(y + 16), "click", "1")
            dialog = wait_for(lambda: self.window_named(process.pid, "^Publish$"), "the dialog")
            self.xdotool("windowactivate", "--sync", dialog)
            time.sleep(0.5)
            self.keys("alt+n"), self.type("Loopback")
            self.keys("alt+h"), self.type("127.0.0.1")
            self.keys("alt+t", "ctrl+a"), self.type(str(self.server.port))
            self.keys("alt+u"), self.type(self.server.user)
            self.keys("alt+f"), self.type(self.server.site)
            self.keys("alt+b"), self.type("http://127.0.0.1:9")
            self.keys("alt+a", "Down")
            self.keys("alt+k"), self.type(self.server.client_key)
            self.keys("alt+g"), self.type("/g/index.html")

            # First contact: the host key is shown and trusted.
            self.keys("alt+c")
            wait_for(lambda: self.window_named(process.pid, "^Trust this server[?]$"),
                     "the first-contact question")
            self.keys("alt+t")
            known_hosts = os.path.join(self.folder, "config", "Vellumark Script Creator",
                                       "known_hosts")
            wait_for(lambda: os.path.exists(known_hosts), "the trusted key to be recorded")

            self.press_until("alt+p", lambda: self.site_file(".vellumark-published.json"),
                             "the publish")
            self.assertEqual(self.site_file("g/full/c d.jpg"), "full c d.jpg")
            self.assertIn("/g/thumbs/a.jpg", self.site_file("g/index.html"))
            time.sleep(1)
            shot = os.environ.get("VELLUMARK_SCREENSHOT")
            if shot:
                self.session.run(["import", "-window", "root", shot])

            # One changed picture: only it goes (the record changes with it).
            record = self.site_file(".vellumark-published.json")
            with open(os.path.join(self.folder, "full", "b.jpg"), "w", encoding="utf-8") as f:
                f.write("full b.jpg, edited")
            self.press_until("alt+p",
                             lambda: self.site_file(".vellumark-published.json") != record,
                             "the second publish")
            self.assertEqual(self.site_file("g/full/b.jpg"), "full b.jpg, edited")

            # Escape closes the dialog (during the check that ends the run, it first stops the
            # run); the site is kept with the settings, without a secret.
            self.press_until("Escape", lambda: self.window_named(process.pid, "^Publish$") is None,
                             "the dialog to close")
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                _, errors = process.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                raise
        self.assertEqual(process.returncode, 0, errors)
        with open(os.path.join(self.folder, "Dizirirere.ini"), "rb") as file:
            settings = file.read().decode("latin-1")
        self.assertIn("[Publish]", settings)
        self.assertIn(f"Site1Address=sftp://{self.server.user}@127.0.0.1:{self.server.port}",
                      settings)
        self.assertIn(f"Site1KeyFile={self.server.client_key}", settings)
        with open(known_hosts, encoding="utf-8") as file:
            self.assertIn("ssh-ed25519", file.read())


def main():
    global PROGRAM
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    PROGRAM = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "ssh-keygen"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed", file=sys.stderr)
            return SKIP
    if not os.access(SSHD, os.X_OK):
        print("skipped: sshd is not installed", file=sys.stderr)
        return SKIP
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
