#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs clang-tidy with the checks of .clang-tidy over every source file of the program, its
tests, benchmarks and fuzz targets, in parallel, taking each file's flags from a build's
compile database. Files the build writes (Qt's moc output) are left out.

A file found clean is remembered under ~/.cache/vellumark/clang-tidy (or $VELLUMARK_TIDY_CACHE),
keyed by its preprocessed text with comments (so every header it reads and every NOLINT
counts), its flags, the clang-tidy version and every .clang-tidy file: a later run, also from
another clone, checks again only what changed. Findings are never remembered.

Exits 1 on any finding (.clang-tidy makes every warning an error), 2 on a usage error."""
import concurrent.futures
import hashlib
import json
import os
import re
import resource
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
# The first line of a finding: "file:line:column: warning: what [check]".
FINDING = re.compile(r"^\S+:\d+:\d+: (warning|error): .*\[[\w.,-]+\]$")


def sources(database):
    """(file relative to the top, entry) for each of our own translation units."""
    for entry in json.loads(database.read_text()):
        path = Path(os.path.normpath(Path(entry["directory"]) / entry["file"]))
        try:
            relative = path.relative_to(TOP)
        except ValueError:
            continue
        if relative.parts[0].startswith("build"):
            continue
        yield str(relative), entry


def without_precompiled_header(entry):
    """The entry with the GCC precompiled header the test programs are built with taken out of
    its command: clang cannot read GCC's, and each file includes what it needs itself."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    kept = []
    skip_next = False
    for argument, following in zip(arguments, arguments[1:] + [""]):
        if skip_next:
            skip_next = False
            continue
        if argument == "-include" and following.endswith("cmake_pch.hxx"):
            skip_next = True
            continue
        if argument == "-Winvalid-pch":
            continue
        kept.append(argument)
    stripped = {key: value for key, value in entry.items() if key != "command"}
    stripped["arguments"] = kept
    return stripped


def preprocess_command(entry):
    """The entry's compile command, made to print the preprocessed text with comments."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    command = []
    skip_next = False
    for argument in arguments:
        if skip_next:
            skip_next = False
            continue
        if argument == "-o":
            skip_next = True
            continue
        if argument == "-c":
            continue
        command.append(argument)
    return command + ["-E", "-C", "-P"]


def cache_key(entry, tidy_identity):
    key = hashlib.sha256(tidy_identity)
    command = preprocess_command(entry)
    # Paths relative to the checkout, so that another clone finds the same keys.
    key.update("\0".join(command).replace(str(TOP), "@top@").encode())
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, check=False)
    if result.returncode != 0:
        return None  # let clang-tidy itself say what is wrong
    key.update(result.stdout.replace(str(TOP).encode(), b"@top@"))
    return key.hexdigest()


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    database = build / "compile_commands.json"
    if not database.is_file():
        print(f"{database} is missing: configure and build {build} first", file=sys.stderr)
        return 2
    # clang-tidy 22 matches nothing in the system's headers (the standard library, Qt,
    # GoogleTest, CLI11), whose findings are never shown: a third of the time of version 14.
    tidy = shutil.which("clang-tidy-22")
    if not tidy:
        print("clang-tidy-22 is not installed (scripts/install-dependencies.sh test)",
              file=sys.stderr)
        return 2

    identity = hashlib.sha256(subprocess.run([tidy, "--version"], capture_output=True,
                                             check=True).stdout)
    for config in sorted(TOP.rglob(".clang-tidy")):
        if not any(part.startswith("build") for part in config.relative_to(TOP).parts):
            identity.update(str(config.relative_to(TOP)).encode() + config.read_bytes())
    tidy_identity = identity.digest()
    cache = Path(os.environ.get("VELLUMARK_TIDY_CACHE",
                                Path.home() / ".cache" / "vellumark" / "clang-tidy"))
    cache.mkdir(parents=True, exist_ok=True)

    units = {relative: without_precompiled_header(entry)
             for relative, entry in sources(database)}
    print(f"clang-tidy: {len(units)} files, {jobs} at a time")
    # clang-tidy reads the commands from a database of its own, beside the build's.
    tidy_database = build / "clang-tidy-database"
    tidy_database.mkdir(exist_ok=True)
    (tidy_database / "compile_commands.json").write_text(json.dumps(list(units.values())))

    def check(item):
        relative, entry = item
        key = cache_key(entry, tidy_identity)
        if key and (cache / key).exists():
            return relative, True, None
        # The database holds GCC's flags; clang does not know some of its warning options.
        result = subprocess.run([tidy, "-p", str(tidy_database), "--quiet",
                                 "--extra-arg=-Wno-unknown-warning-option", relative],
                                cwd=TOP, capture_output=True, text=True, check=False)
        if result.returncode != 0:
            return relative, False, result.stdout + result.stderr
        if key:
            (cache / key).touch()
        return relative, False, None

    remembered = 0
    failed = []
    headlines = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for relative, was_remembered, findings in pool.map(check, sorted(units.items())):
            remembered += was_remembered
            if findings is not None:
                failed.append(relative)
                # clang-tidy says "N warnings generated" for the warnings it hid; the
                # findings are the rest.
                for line in findings.splitlines():
                    if not (line.endswith(" generated.") and line[:1].isdigit()):
                        print(line)
                    if FINDING.match(line):
                        headlines.append(line)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"clang-tidy: {remembered} of {len(units)} files unchanged since found clean; "
          f"{children.ru_utime + children.ru_stime:.0f} s of processor time in all")
    if failed:
        # The notes above can run to pages; the findings again, one line each, where a
        # shortened log still shows them.
        print(f"clang-tidy: findings in {len(failed)} files:", *failed, sep="\n  ")
        print(*dict.fromkeys(headlines), sep="\n")
        print(f"clang-tidy: findings in {len(failed)} files", file=sys.stderr)
        return 1
    print("clang-tidy: no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
