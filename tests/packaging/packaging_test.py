#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the build into a temporary prefix, as `cmake --install` does for a user, and checks
what a Linux desktop gets: the desktop entry and the metadata pass their validators, every file
they name is installed, the man pages match the programs' --help, and the installed programs
run. The window runs without a display: once from a folder it may write in, where its settings
stay beside it, and once from a bin/ it may not write in, as after a system-wide install, where
the settings go to the user's configuration folder.

Usage: packaging_test.py --source DIR --build DIR --cmake CMAKE --snippet BUILT_VELLUMARK_SNIPPET
                         --version VERSION --release-date YYYY-MM-DD
"""

import argparse
import gzip
import os
import pwd
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

ARGUMENTS = None
PREFIX = None  # the temporary install, made once for all the tests

APP_ID = "example.vellumark.ScriptCreator"
ICON = "vellumark-script-creator"
WINDOW_PROGRAM = "vellumark-script-creator"
# Programs with a --help to keep their man pages honest.
COMMAND_LINE_PROGRAMS = [WINDOW_PROGRAM, "vellumark-snippet", "vellumark-thumbnails", "vellumark-publish",
                         "vellumark-sign",
                         "vellumark-update-server"]
SETTINGS_NAME = "Dizirirere.ini"
USER_CONFIG_FOLDER = os.path.join(".config", "Vellumark Script Creator")
# The designed keys, then those of the "More options..." dialog.
SETTINGS_KEY_COUNT = 37


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **options)


def installed(*parts):
    return os.path.join(PREFIX, *parts)


def installed_programs():
    return sorted(os.listdir(installed("bin")))


def desktop_entry():
    entry = {}
    with open(installed("share", "applications", APP_ID + ".desktop"), encoding="utf-8") as file:
        for line in file:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def options_in_help(help_text):
    return set(re.findall(r"--[a-z][a-z-]*", help_text))


def options_in_man_page(page_text):
    return set(re.findall(r"--[a-z][a-z-]*", page_text.replace("\\-", "-")))


def man_page_source(program):
    """The page as the build made it from its template, with the release's date."""
    return os.path.join(ARGUMENTS.build, "packaging", "man", program + ".1")


def without_display():
    environment = dict(os.environ)
    for variable in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        environment.pop(variable, None)
    return environment


class MetadataTest(unittest.TestCase):
    def test_desktop_entry_and_metadata_validate(self):
        for command in (
            ["desktop-file-validate", installed("share", "applications", APP_ID + ".desktop")],
            ["appstreamcli", "validate", "--no-net",
             installed("share", "metainfo", APP_ID + ".metainfo.xml")],
        ):
            with self.subTest(tool=command[0]):
                self.assertIsNotNone(shutil.which(command[0]), f"{command[0]} is not installed")
                result = run(command)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_desktop_entry_names_installed_program_and_icon(self):
        entry = desktop_entry()
        self.assertIn(entry["Exec"].split()[0], installed_programs())
        self.assertTrue(os.path.isfile(installed(
            "share", "icons", "hicolor", "scalable", "apps", entry["Icon"] + ".svg")))

    def test_metadata_launches_the_desktop_entry(self):
        component = ElementTree.parse(
            installed("share", "metainfo", APP_ID + ".metainfo.xml")).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), APP_ID + ".desktop")
        release = component.find("releases/release")
        self.assertEqual((release.get("version"), release.get("date")),
                         (ARGUMENTS.version, ARGUMENTS.release_date))
        self.assertEqual(component.findtext("project_license"), "GPL-3.0-or-later")
        self.assertTrue(component.findtext("url[@type='homepage']").startswith("https://"))
        self.assertTrue(component.findtext("developer/name"))

    def test_metadata_screenshot_has_the_size_of_the_committed_picture(self):
        component = ElementTree.parse(
            installed("share", "metainfo", APP_ID + ".metainfo.xml")).getroot()
        image = component.find("screenshots/screenshot[@type='default']/image")
        picture = os.path.join(ARGUMENTS.source, "packaging", "screenshots",
                               os.path.basename(image.text))
        with open(picture, "rb") as file:
            header = file.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", header[16:24]),
                         (int(image.get("width")), int(image.get("height"))))

    def test_window_announces_the_desktop_entry(self):
        # The window names its desktop entry so that the desktop shows its icon and groups it.
        with open(os.path.join(ARGUMENTS.source, "app", "main.cpp"), encoding="utf-8") as file:
            names = re.findall(r'setDesktopFileName\(QStringLiteral\("([^"]+)"\)\)', file.read())
        self.assertEqual(names, [APP_ID])

    def test_png_icons_have_the_size_of_their_folder(self):
        hicolor = installed("share", "icons", "hicolor")
        sizes = [folder for folder in os.listdir(hicolor) if folder != "scalable"]
        self.assertIn("48x48", sizes, "menus without SVG look for 48x48 first")
        for folder in sizes:
            with self.subTest(folder=folder):
                with open(os.path.join(hicolor, folder, "apps", ICON + ".png"), "rb") as file:
                    header = file.read(24)
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                width, height = struct.unpack(">II", header[16:24])
                self.assertEqual(f"{width}x{height}", folder)


class ManPageTest(unittest.TestCase):
    def test_every_installed_program_has_a_man_page_without_warnings(self):
        man_folder = installed("share", "man", "man1")
        for program in installed_programs():
            with self.subTest(program=program):
                self.assertTrue(os.path.isfile(os.path.join(man_folder, program + ".1.gz")))
                result = run(["groff", "-man", "-ww", "-z", man_page_source(program)])
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_man_pages_list_the_options_of_help(self):
        for program in COMMAND_LINE_PROGRAMS:
            if program not in installed_programs():
                continue
            with self.subTest(program=program):
                # The window answers without a display, before Qt starts.
                result = run([installed("bin", program), "--help"], env=without_display())
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(man_page_source(program), encoding="utf-8") as file:
                    in_man_page = options_in_man_page(file.read())
                in_help = options_in_help(result.stdout)
                self.assertTrue(in_help, "no options found in --help")
                self.assertEqual(in_man_page - in_help, set(), "in the man page, not in --help")
                self.assertEqual(in_help - in_man_page, set(), "in --help, not in the man page")

    def test_man_pages_carry_the_release_date_and_version(self):
        for program in installed_programs():
            with self.subTest(program=program):
                with gzip.open(installed("share", "man", "man1", program + ".1.gz"), "rt",
                               encoding="utf-8") as file:
                    heading = shlex.split(file.readline())
                self.assertEqual(heading[:4], [".TH", program.upper(), "1", ARGUMENTS.release_date])
                self.assertEqual(heading[4], "Vellumark Script Creator " + ARGUMENTS.version)

    def test_service_unit_starts_the_installed_server(self):
        unit = installed("lib", "systemd", "system", "vellumark-update-server.service")
        if "vellumark-update-server" not in installed_programs():
            self.assertFalse(os.path.exists(unit), "a unit for a server that is not installed")
            return
        with open(unit, encoding="utf-8") as file:
            exec_start = re.search(r"^ExecStart=(\S+)", file.read(), re.MULTILINE).group(1)
        self.assertEqual(exec_start, installed("bin", "vellumark-update-server"))


class WindowCommandLineTest(unittest.TestCase):
    def test_help_and_version_need_no_display(self):
        cases = [
            (["--help"], 0, "--version"),
            (["-h"], 0, "--help"),
            (["--version"], 0, f"{WINDOW_PROGRAM} {ARGUMENTS.version}\n"),
            # Qt's own options before ours change nothing.
            (["-platform", "xcb", "--version"], 0, f"{WINDOW_PROGRAM} {ARGUMENTS.version}\n"),
        ]
        for arguments, status, output in cases:
            with self.subTest(arguments=arguments):
                result = run([installed("bin", WINDOW_PROGRAM)] + arguments,
                             env=without_display())
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(output, result.stdout)
                if "--version" in arguments:
                    self.assertEqual(result.stdout, output)

    def test_finds_the_installed_modules(self):
        # Each module is loaded from the installed library folder, not from the build tree the
        # program also knows of.
        for option, name in [("--check-thumbnail-maker", "vellumark-thumbnail-maker.so"),
                             ("--check-publish-engine", "vellumark-publish-engine.so")]:
            with self.subTest(option=option):
                result = run([installed("bin", WINDOW_PROGRAM), option], env=without_display())
                self.assertEqual(result.returncode, 0, result.stderr)
                module = result.stdout.strip()
                self.assertTrue(
                    os.path.realpath(module).startswith(os.path.realpath(PREFIX) + os.sep),
                    module)
                self.assertEqual(os.path.basename(os.path.dirname(module)), WINDOW_PROGRAM)
                self.assertEqual(os.path.basename(module), name)

    def test_starts_without_the_libraries_of_its_modules(self):
        # What the dynamic loader says it loads (LD_DEBUG) as the program starts: publishing's
        # and the thumbnail maker's libraries come with their modules, on first use.
        env = dict(without_display(), LD_DEBUG="libs")
        result = run([installed("bin", WINDOW_PROGRAM), "--version"], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("libQt6Widgets.so", result.stderr)
        for library in ["libcurl.so", "libsecret-1.so", "libssh2.so", "libvips.so"]:
            with self.subTest(library=library):
                self.assertNotIn(library, result.stderr)


class InstalledSnippetTest(unittest.TestCase):
    def test_prints_the_same_snippet_as_the_built_program(self):
        with tempfile.TemporaryDirectory() as gallery:
            for folder in ("thumbs", "full"):
                os.mkdir(os.path.join(gallery, folder))
                for name in ("b.jpg", "a.JPG"):
                    open(os.path.join(gallery, folder, name), "wb").close()
            arguments = ["--thumbs", os.path.join(gallery, "thumbs"),
                         "--pictures", os.path.join(gallery, "full"),
                         "--thumb-alias", "/g/t/", "--picture-alias", "/g/f/", "--fading"]
            installed_run = run([installed("bin", "vellumark-snippet")] + arguments)
            built_run = run([ARGUMENTS.snippet] + arguments)
        self.assertEqual(installed_run.returncode, 0, installed_run.stderr)
        self.assertIn("/g/f/a.JPG", installed_run.stdout)
        self.assertEqual(installed_run.stdout, built_run.stdout)


class NoDisplayExampleTest(unittest.TestCase):
    """run.sh prints this example when there is no display; it must work as printed."""

    def test_printed_command_writes_the_snippet_with_both_aliases(self):
        printer = os.path.join(ARGUMENTS.source, "scripts", "print-snippet-example.sh")
        printed = run([printer, ARGUMENTS.snippet])
        self.assertEqual(printed.returncode, 0, printed.stderr)
        command = "\n".join(line for line in printed.stdout.splitlines()
                            if line.startswith("  "))
        self.assertIn("--thumb-alias", command)
        with tempfile.TemporaryDirectory() as home:
            for folder in ("thumbs", "full"):
                os.makedirs(os.path.join(home, "site", "gallery", folder))
                for name in ("lighthouse.jpg", "harbour.jpg"):
                    open(os.path.join(home, "site", "gallery", folder, name), "wb").close()
            result = run(["bash", "-c", command], cwd=home, env=dict(os.environ, HOME=home))
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(home, "gallery.html"), encoding="utf-8") as file:
                snippet = file.read()
        for path in ("/gallery/thumbs/harbour.jpg", "/gallery/full/harbour.jpg",
                     "/gallery/thumbs/lighthouse.jpg", "/gallery/full/lighthouse.jpg"):
            self.assertIn(path, snippet)


class LicenceLineTest(unittest.TestCase):
    """scripts/add-spdx-headers.sh on a small tree of its own: what --check reports, what adding
    changes, and that a second run changes nothing."""

    FILES = {
        # path: (text, executable, comment the line should use or None for non-sources)
        "core/a.cpp": ("#include <string>\n", False, "//"),
        "core/a.h": ("#pragma once\n", False, "//"),
        "CMakeLists.txt": ("project(x)\n", False, "#"),
        "cmake/Find.cmake": ("set(x 1)\n", False, "#"),
        "run.sh": ("#!/usr/bin/env bash\necho hi\n", True, "#"),
        # A file that names its own licence keeps it.
        "tests/t.py": ("#!/usr/bin/env python3\n# SPDX-License-Identifier: MIT\n", True, None),
        "README.md": ("# Title\n", False, None),
        "debian/rules": ("#!/usr/bin/make -f\n%:\n\tdh $@\n", True, "#"),
    }
    LINE = "SPDX-License-Identifier: GPL-3.0-or-later"

    def setUp(self):
        self.tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tree)
        os.mkdir(os.path.join(self.tree, "scripts"))
        shutil.copy2(os.path.join(ARGUMENTS.source, "scripts", "add-spdx-headers.sh"),
                     os.path.join(self.tree, "scripts"))
        for path, (text, executable, _) in self.FILES.items():
            full = os.path.join(self.tree, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as file:
                file.write(text)
            os.chmod(full, 0o755 if executable else 0o644)
        run(["git", "init", "-q", self.tree])
        run(["git", "-C", self.tree, "add", "-A"])

    def script(self, *arguments):
        return run([os.path.join(self.tree, "scripts", "add-spdx-headers.sh"), *arguments])

    def read(self, path):
        with open(os.path.join(self.tree, path), encoding="utf-8") as file:
            return file.read()

    def test_check_lists_exactly_the_sources_without_a_line(self):
        result = self.script("--check")
        self.assertEqual(result.returncode, 1)
        reported = {line.split(":")[0] for line in result.stderr.splitlines() if ": no " in line}
        expected = {path for path, (_, _, comment) in self.FILES.items() if comment}
        self.assertEqual(reported, expected)

    def test_adds_the_line_once_after_any_interpreter_line(self):
        self.assertEqual(self.script().returncode, 0)
        after_first_run = {path: self.read(path) for path in self.FILES}
        second = self.script()
        self.assertEqual((second.returncode, second.stdout), (0, ""))
        self.assertEqual({path: self.read(path) for path in self.FILES}, after_first_run)
        self.assertEqual(self.script("--check").returncode, 0)
        for path, (text, executable, comment) in self.FILES.items():
            with self.subTest(path=path):
                if comment is None:
                    self.assertEqual(after_first_run[path], text)
                    continue
                lines = text.splitlines(keepends=True)
                header = f"{comment} {self.LINE}\n"
                if lines[0].startswith("#!"):
                    self.assertEqual(after_first_run[path], lines[0] + header + "".join(lines[1:]))
                else:
                    self.assertEqual(after_first_run[path], header + text)
                mode = os.stat(os.path.join(self.tree, path)).st_mode & 0o777
                self.assertEqual(mode, 0o755 if executable else 0o644)


def remove_if_present(path):
    if os.path.exists(path):
        os.remove(path)


def caught_signals(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as file:
        mask = re.search(r"^SigCgt:\s*([0-9a-f]+)$", file.read(), re.MULTILINE).group(1)
    return int(mask, 16)


def run_window_until_asked_to_end(program, home, user=None):
    """Starts the window offscreen, waits until it handles SIGTERM, sends it and returns how the
    program ended. The home folder stands in for the user's, with Qt's default folders."""
    environment = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen",
                       XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
    for variable in ("XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(variable, None)
    os.mkdir(environment["XDG_RUNTIME_DIR"], 0o700)
    as_user = {}
    if user is not None:
        as_user = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
        for folder in (home, environment["XDG_RUNTIME_DIR"]):
            os.chown(folder, user.pw_uid, user.pw_gid)
    process = subprocess.Popen([program], env=environment, cwd=home, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, **as_user)
    try:
        # The handler is set once the window exists; before that SIGTERM would kill it.
        deadline = time.monotonic() + 60
        sigterm_bit = 1 << (signal.SIGTERM - 1)
        while process.poll() is None and not caught_signals(process.pid) & sigterm_bit:
            if time.monotonic() > deadline:
                raise AssertionError("the window never got ready to be asked to end")
            time.sleep(0.05)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        output, errors = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        output, errors = process.communicate()
        raise AssertionError("the window did not end; is a message box waiting?\n" + errors)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return process.returncode, errors


class InstalledWindowTest(unittest.TestCase):
    def setUp(self):
        home_parent = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, home_parent)
        os.chmod(home_parent, 0o755)
        self.home = os.path.join(home_parent, "home")
        os.mkdir(self.home)
        self.beside_program = installed("bin", SETTINGS_NAME)
        self.in_user_config = os.path.join(self.home, USER_CONFIG_FOLDER, SETTINGS_NAME)

    def assert_full_settings_file(self, path):
        with open(path, encoding="latin-1") as file:
            lines = file.read().splitlines()
        self.assertEqual(lines[0], "[TorvanZovuvu]")
        self.assertEqual(len([line for line in lines[1:] if "=" in line]), SETTINGS_KEY_COUNT)

    def test_keeps_settings_beside_the_program_when_it_may_write_there(self):
        self.addCleanup(remove_if_present, self.beside_program)
        returncode, errors = run_window_until_asked_to_end(
            installed("bin", WINDOW_PROGRAM), self.home)
        self.assertEqual(returncode, 0, errors)
        self.assert_full_settings_file(self.beside_program)
        self.assertFalse(os.path.exists(self.in_user_config))

    def test_keeps_settings_in_the_user_config_folder_when_bin_is_read_only(self):
        if os.geteuid() == 0:
            # Root may write anywhere: run as a user who does not own bin/, as after an install.
            user = pwd.getpwnam("nobody")
        else:
            user = None
            os.chmod(installed("bin"), 0o555)
            self.addCleanup(os.chmod, installed("bin"), 0o755)
        returncode, errors = run_window_until_asked_to_end(
            installed("bin", WINDOW_PROGRAM), self.home, user)
        self.assertEqual(returncode, 0, errors)
        self.assertNotIn("Unable to write", errors)
        self.assertFalse(os.path.exists(self.beside_program))
        self.assert_full_settings_file(self.in_user_config)


def setUpModule():
    global PREFIX
    PREFIX = tempfile.mkdtemp()
    # Other users must reach the programs, as under /usr.
    os.chmod(PREFIX, 0o755)
    result = run([ARGUMENTS.cmake, "--install", ARGUMENTS.build, "--prefix", PREFIX])
    if result.returncode != 0:
        raise RuntimeError("cmake --install failed:\n" + result.stdout + result.stderr)


def tearDownModule():
    shutil.rmtree(PREFIX)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--source", "--build", "--cmake", "--snippet", "--version", "--release-date"):
        parser.add_argument(option, required=True)
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
