#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The snippet in a real browser: headless Chromium loads a page holding a snippet made by
vellumark-snippet from real folders of JPEG files, with a stand-in for the slideshow library
(slide.js) that records every call. Page, stand-in and pictures come from a web server on
loopback, so every address resolves as on a web site. A script in the page clicks every
thumbnail; the test reads the page Chromium leaves and checks what the slideshow was given,
what each click opened, that every address serves its file, and that no script error occurred.

Usage: snippet_browser_test.py PATH_TO_VELLUMARK_SNIPPET [--screenshot OUT.png]
Exits 77 (skipped) when Chromium is not installed. VELLUMARK_CHROMIUM names another browser
program.
"""

import dataclasses
import hashlib
import html.parser
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picture_metadata  # noqa: E402
import tile_jpeg  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77
TOOL = None
CHROMIUM = None
# Hard limits for one browser run; they only matter when something hangs.
BROWSER_TIMEOUT_SECONDS = 90
VIRTUAL_TIME_BUDGET_MS = 30000
MAX_PROBE_RESULTS_BYTES = 1 << 20

ORDINARY_NAMES = [b"beach.jpg", b"harbour.jpg", b"lighthouse.jpg"]

# Names a Linux file system accepts (any bytes but "/" and NUL), each a trap for some reader.
HOSTILE_NAMES = [name.encode("utf-8") for name in [
    "Mary's party.jpg",
    'say "cheese".jpg',
    "a<b>&c.jpg",
    "a&amp;b.jpg",
    "<!--<script>alert(1)<.jpg",
    "--> end.jpg",
    "<img src=x onerror=alert(3)>.jpg",
    "100% #1 ?.jpg",
    "%41%2F.jpg",
    "back\\slash.jpg",
    "co:lon.jpg",
    "line\nbreak.jpg",
    "tab\tcr\r.jpg",
    "$HOME {$x} ${y}.jpg",
    "\u00e9t\u00e9 \u2600 \u03a9\u03bc\u03ad\u03b3\u03b1.jpg",
    "sep\u2028arator.jpg",
    "EOS.jpg",
]] + [
    b"caf\xe9.jpg",  # Latin-1
    b"\xff\xfe.jpg",
    b"\xc3\xa9t\xc3\xa9 \xe9t\xe9.jpg",  # valid UTF-8 and Latin-1 in one name
    b"\xed\xa0\x80.jpg",  # a UTF-8 encoded surrogate, which is not UTF-8
]

# Without an alias a name is the start of the address: it must not become a scheme, a host,
# a query or a fragment of the page's own address.
NAMES_THAT_START_ADDRESSES = [name.encode("utf-8") for name in [
    "javascript:alert(1).jpg",
    "JavaScript:alert(document.domain).jpg",
    "data:text,x.jpg",
    "\\\\evil.example\\x.jpg",
    "#top.jpg",
    "?page=1.jpg",
    "mailto:someone@example.com.jpg",
    "\u65e5\u672c \U0001f600.jpg",  # up to four bytes a character
]]

BACKGROUND = "'); alert(4); ('\\"
SHADE = "</script><script>alert(5)</script>"
DURATION = "2);</script><script>alert(6)</script>"
FONT_SIZE = "${system('id')}"


@dataclasses.dataclass
class Case:
    """One snippet, made from one gallery, loaded once in the browser."""
    title: str
    names: list
    thumb_alias: str = "/gallery/thumbs/"
    picture_alias: str = "/gallery/full/"
    # Given on the command line, or written into a settings file (then read with --settings).
    flags: list = dataclasses.field(default_factory=list)
    settings: dict = None
    start_index: int = 1
    # What the slideshow must be told, in order, besides the pictures and the clicks.
    setup: list = dataclasses.field(default_factory=list)
    php: bool = False
    page_folder: str = "/gallery/"
    # Metadata segments of the picture of a name: (position, name) -> list of segments.
    picture_segments: object = None
    # With the options for large galleries: the alt text each thumbnail must show (by picture
    # name), the order of the pictures, and whether the thumbnails carry their size.
    alts: dict = None
    order: list = None
    sized: bool = False
    picture_blocks: tuple = (40, 30)


def default_setup(duration=5000, on_click=("close",)):
    calls = [("constructor",)]
    if duration is not None:
        calls.append(("setSlideDuration", duration))
    calls += [("disablePanning",), ("disableFading",), ("enableAutoPlay",), ("enableLoop",),
              ("disableShade",)]
    return calls + [("setOnClickEvent", {"function": name, "ownMethod": True})
                    for name in on_click]


CASES = [
    Case("ordinary names, the window's initial options", ORDINARY_NAMES,
         setup=default_setup()),
    Case("hostile names, aliases and texts; counting from 0; every click option", HOSTILE_NAMES,
         thumb_alias="/g/t's \"thumbs\" <&>/", picture_alias="/g/full&more<x> 'y'/",
         flags=["--start-index", "0", "--duration", DURATION, "--background", BACKGROUND,
                "--shade", "--shade-color", SHADE, "--font-size", FONT_SIZE, "--fading",
                "--panning", "--no-autoplay", "--no-loop", "--borders",
                "--start-stop-on-click", "--separate-window-on-click"],
         start_index=0,
         setup=[("constructor",), ("setSlideDuration", DURATION), ("enablePanning",),
                ("enableFading",), ("disableAutoPlay",), ("disableLoop",),
                ("setBackgroundColor", BACKGROUND), ("enableShade",),
                ("setShadeColor", SHADE), ("setFontSize", FONT_SIZE)] +
         [("setOnClickEvent", {"function": name, "ownMethod": True})
          for name in ("close", "startSlideShow", "permalink")]),
    # Numbers typed with leading zeros are still decimal numbers: a classic script would read
    # 0500 as octal (320).
    Case("numbers typed with leading zeros", ORDINARY_NAMES,
         flags=["--duration", "0500", "--font-size", "-010", "--start-index", "007"],
         start_index=7,
         setup=[("constructor",), ("setSlideDuration", 500), ("disablePanning",),
                ("disableFading",), ("enableAutoPlay",), ("enableLoop",), ("disableShade",),
                ("setFontSize", -10),
                ("setOnClickEvent", {"function": "close", "ownMethod": True})]),
    Case("names that start the address, no aliases, page beside the files",
         NAMES_THAT_START_ADDRESSES + HOSTILE_NAMES[:4], thumb_alias="", picture_alias="",
         flags=["--no-center", "--start-index", "-2", "--no-duration",
                "--no-close-on-click", "--separate-window-on-click"],
         start_index=-2, setup=default_setup(duration=None, on_click=("permalink",))),
    Case("from a settings file through PHP; the index wraps past 2147483647", HOSTILE_NAMES,
         thumb_alias="/t/$x {${y}}/",
         picture_alias="/p/EOS $z '\"</script><script>alert(7)</script>/",
         settings={"check15": "1", "firstindex": "2147483646", "check3": "1",
                   "duration": "{${system('id')}}", "check10": "1", "fontsize": FONT_SIZE,
                   "check7": "1", "background": "#$a{$b}\\"},
         start_index=2147483646, php=True,
         setup=[("constructor",), ("setSlideDuration", "{${system('id')}}"),
                ("disablePanning",), ("disableFading",), ("enableAutoPlay",), ("enableLoop",),
                ("setBackgroundColor", "#$a{$b}\\"), ("disableShade",),
                ("setFontSize", FONT_SIZE),
                ("setOnClickEvent", {"function": "close", "ownMethod": True})]),
]


# Captions a picture may carry, each a trap for the page: markup, quotes, script ends, heredoc
# ends and PHP variables, line breaks, text that is not UTF-8.
HOSTILE_CAPTIONS = [
    b'"><script>alert(8)</script>',
    b"</a><img src=x onerror=alert(9)>",
    b"it's \"quoted\" & <b>bold</b>",
    b"line\r\nbreak\nEOS;\n${x} {$y} \\",
    b"caf\xe9 \xff",
]


def date_of(position):
    """The day of January 2020 the picture at `position` was taken, or None: the days run
    backwards, pairs of pictures share one, every fifth picture has none."""
    return None if position % 5 == 4 else 28 - position // 2


def captioned_picture(position, name):
    """An EXIF date; the caption in EXIF for every third picture, then in IPTC, then in XMP
    (as XML holds it)."""
    caption = HOSTILE_CAPTIONS[position % len(HOSTILE_CAPTIONS)]
    day = date_of(position)
    date = None if day is None else b"2020:01:%02d 12:00:00" % day
    kind = position % 3
    segments = [picture_metadata.exif_segment(date, caption if kind == 0 else None,
                                              little=position % 2 == 0)]
    if kind == 1:
        segments.append(picture_metadata.iptc_segment(caption))
    if kind == 2:
        xml = caption.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")
        segments.append(picture_metadata.xmp_segment(xml))
    return segments


def as_text(data):
    """Bytes as the snippet writes them in an attribute: UTF-8, and each byte that is not part
    of valid UTF-8 read as Latin-1."""
    return "".join(chr(ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c
                   for c in data.decode("utf-8", errors="surrogateescape"))


def caption_as_shown(caption):
    """The alt text a browser shows for a caption: trimmed, line breaks kept (they are
    character references in the attribute)."""
    return as_text(caption.strip(b" \t\r\n"))


def expected_date_order(names, descending=False):
    """The pictures by date taken (see date_of), equal dates by name, undated ones last."""
    positions = sorted(range(len(names)), key=lambda i: names[i])
    dated = [i for i in positions if date_of(i) is not None]
    undated = [i for i in positions if date_of(i) is None]
    # Python's sort is stable, also in reverse: equal dates keep the order by name.
    dated.sort(key=date_of, reverse=descending)
    return [names[i] for i in dated + undated]


def name_as_alt(name):
    stem = name[:name.rfind(b".")] if name.rfind(b".") > 0 else name
    return as_text(stem.replace(b"_", b" ").replace(b"-", b" "))


def every_option_case():
    names = HOSTILE_NAMES
    return Case("every option for large galleries on; hostile captions and names", names,
                flags=["--lazy", "--image-sizes", "--alt", "captions", "--sort", "date-asc",
                       "--https"],
                setup=default_setup(), picture_segments=captioned_picture,
                alts={name: caption_as_shown(HOSTILE_CAPTIONS[i % len(HOSTILE_CAPTIONS)])
                      for i, name in enumerate(names)},
                order=expected_date_order(names), sized=True)


def every_option_through_php_case():
    names = HOSTILE_NAMES
    return Case("options for large galleries from a settings file through PHP", names,
                settings={"check15": "1", "firstindex": "1", "lazythumbs": "1", "thumbsizes": "1",
                          "altnames": "1", "datedesc": "1", "https": "1"},
                php=True, setup=default_setup(), picture_segments=captioned_picture,
                alts={name: name_as_alt(name) for name in names},
                order=expected_date_order(names, descending=True), sized=True)


CASES += [every_option_case(), every_option_through_php_case()]


def wrapped_index(start, position):
    """The link number of a position: a 32-bit signed sum that wraps around."""
    value = (start + position) & 0xFFFFFFFF
    return value - (1 << 32) if value >= 1 << 31 else value


def find_chromium():
    named = os.environ.get("VELLUMARK_CHROMIUM")
    if named:
        return named
    return shutil.which("chromium") or shutil.which("chromium-browser")


class Gallery:
    """The folders the tool lists, and the web site they are published to: every file is
    copied to where its alias puts it (an empty alias means beside the page)."""

    def __init__(self, root, case):
        self.thumbs = os.path.join(root, "thumbs").encode()
        self.pictures = os.path.join(root, "full").encode()
        self.site = os.path.join(root, "site").encode()
        self.files = {}  # name in the gallery -> SHA-256 of its bytes
        for folder in (self.thumbs, self.pictures, self.site):
            os.mkdir(folder)
        for index, name in enumerate(case.names):
            # Each file's bytes are its own (the comment), so a wrong file cannot pass.
            picture = tile_jpeg.gradient_picture(index, *case.picture_blocks, b"picture " + name)
            if case.picture_segments:
                picture = picture_metadata.with_segments(
                    picture, *case.picture_segments(index, name))
            thumbnail = tile_jpeg.gradient_picture(index, 12, 9, b"thumbnail " + name)
            self._publish(self.pictures, case.picture_alias, case.page_folder, name, picture)
            self._publish(self.thumbs, case.thumb_alias, case.page_folder, b"t_" + name,
                          thumbnail)
        for script in ("slide.js", "page_watch.js", "page_probe.js", "lazy_probe.js"):
            shutil.copy(os.path.join(HERE, script), os.path.join(self.site, script.encode()))

    def _publish(self, folder, alias, page_folder, name, data):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)
        self.files[name] = hashlib.sha256(data).hexdigest()
        web_folder = alias if alias.startswith("/") else page_folder + alias
        target = os.path.join(self.site, web_folder.lstrip("/").encode())
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, name), "wb") as file:
            file.write(data)

    def write_page(self, page_folder, text):
        folder = os.path.join(self.site, page_folder.strip("/").encode())
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, b"index.html"), "w", encoding="utf-8") as file:
            file.write(text)


class SiteHandler(http.server.BaseHTTPRequestHandler):
    """Serves the site's files as a plain web server does: the path up to "?" is
    percent-decoded to bytes and looked up under the site's folder."""

    TYPES = {b".html": "text/html; charset=utf-8", b".js": "text/javascript",
             b".jpg": "image/jpeg"}

    def do_GET(self):  # noqa: N802 (the name http.server calls)
        path, _, query = self.path.partition("?")
        name = urllib.parse.unquote_to_bytes(path)
        parts = name.split(b"/")
        file = os.path.join(self.server.site, *[p for p in parts if p])
        if name.endswith(b"/"):
            file = os.path.join(file, b"index.html")
        if self.server.thumbnail_delay and b"/thumbs/" in name:
            # Thumbnails arrive after the page has been laid out, as on a real connection.
            time.sleep(self.server.thumbnail_delay)
        status = 404
        if b".." not in parts and b"\0" not in name and os.path.isfile(file):
            status = 200
        self.server.requests.append((path, query, status))
        if status != 200:
            self.send_error(404)
            return
        with open(file, "rb") as source:
            data = source.read()
        self.send_response(200)
        kind = self.TYPES.get(os.path.splitext(file)[1], "application/octet-stream")
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):  # noqa: N802 (the name http.server calls)
        """Takes what a page's probe sends to /probe-results (the long page's way of saying it
        is done, in real time)."""
        length = int(self.headers.get("Content-Length", "0"))
        if self.path != "/probe-results" or not 0 < length <= MAX_PROBE_RESULTS_BYTES:
            self.send_error(400)
            return
        self.server.probe_results = self.rfile.read(length).decode("utf-8")
        self.server.probe_results_arrived.set()
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class LoopbackServer:
    """The site on 127.0.0.1 at a free port, for the length of a `with` block."""

    def __init__(self, site):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SiteHandler)
        self.httpd.site = site
        self.httpd.requests = []
        self.httpd.thumbnail_delay = 0
        self.httpd.probe_results = None
        self.httpd.probe_results_arrived = threading.Event()
        self.origin = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()

    @property
    def requests(self):
        return list(self.httpd.requests)


def chromium_command(url, work, *options):
    """Headless Chromium on `url` in a fresh profile under `work`."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    return [CHROMIUM, "--headless", "--no-sandbox",  # CI runs as root, where it must be off
            "--user-data-dir=" + profile, "--disable-gpu", "--disable-dev-shm-usage",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--mute-audio", "--hide-scrollbars", *options, url]


def run_chromium(url, work, *options):
    """Runs headless Chromium on `url` in a fresh profile; returns its standard output. The
    browser and all its helpers are stopped after BROWSER_TIMEOUT_SECONDS at the latest."""
    command = chromium_command(url, work, "--virtual-time-budget=%d" % VIRTUAL_TIME_BUDGET_MS,
                               *options)
    # A session of its own, so that the browser's helper processes can be stopped together.
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, err = process.communicate(timeout=BROWSER_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise AssertionError("Chromium did not finish within %d s" % BROWSER_TIMEOUT_SECONDS)
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    if process.returncode != 0:
        raise AssertionError("Chromium failed (%d): %s" % (process.returncode,
                                                           err.decode(errors="replace")[-2000:]))
    return out.decode("utf-8")


def run_chromium_until_probe_results(url, work, server, *options):
    """Runs headless Chromium on `url` in a fresh profile until the page's probe has sent its
    results to `server`, in real time: no virtual clock that can run out while the page waits
    on the network. Returns them. The browser and all its helpers are stopped then, or after
    BROWSER_TIMEOUT_SECONDS at the latest."""
    arrived = server.httpd.probe_results_arrived
    with tempfile.TemporaryFile() as errors:
        # A session of its own, so that the browser's helper processes can be stopped together.
        process = subprocess.Popen(chromium_command(url, work, *options),
                                   stdout=subprocess.DEVNULL, stderr=errors,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + BROWSER_TIMEOUT_SECONDS
        try:
            while not arrived.wait(0.1) and process.poll() is None:
                if time.monotonic() > deadline:
                    break
            ended = process.poll()
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        if not arrived.is_set():
            errors.seek(0)
            said = errors.read().decode(errors="replace")[-2000:]
            why = ("Chromium ended (%d)" % ended if ended is not None
                   else "nothing within %d s" % BROWSER_TIMEOUT_SECONDS)
            raise AssertionError("the page sent no results: %s: %s" % (why, said))
    return server.httpd.probe_results


def make_snippet(case, gallery, work):
    # The folders are listed in name order already; an explicit --sort would replace the
    # date order a settings file asks for.
    arguments = [] if case.order and case.settings else ["--sort", "asc"]
    if case.settings is not None:
        values = dict(case.settings, thumb_folder=gallery.thumbs.decode(),
                      files_folder=gallery.pictures.decode(), thumb_alias=case.thumb_alias,
                      files_alias=case.picture_alias)
        path = os.path.join(work, "settings.ini")
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write("[TorvanZovuvu]\r\n")
            file.writelines("%s=%s\r\n" % item for item in values.items())
        arguments += ["--settings", path]
    else:
        arguments += ["--thumbs", gallery.thumbs, "--pictures", gallery.pictures,
                      "--thumb-alias", case.thumb_alias, "--picture-alias", case.picture_alias]
    result = subprocess.run([TOOL, *arguments, *case.flags], capture_output=True, check=True,
                            timeout=60)
    # Strict: a byte that is not UTF-8 would reach the browser as U+FFFD.
    snippet = result.stdout.decode("utf-8")
    if case.php:
        printed = subprocess.run(["php", "-r", snippet], capture_output=True, check=True,
                                 timeout=60)
        assert printed.stderr == b"", printed.stderr  # a warning: PHP read part of it as code
        snippet = printed.stdout.decode("utf-8")
    return snippet


SCRIPT_ADDRESS = re.compile(r'src="(https?://[^"/]*)(/slide\.js\?k=[0-9a-f]{20})"')


def point_at_stand_in(snippet, origin):
    """The snippet with the one address of the slideshow library's script moved from the
    service's host to the loopback site, which serves the stand-in; path and key are kept."""
    found = SCRIPT_ADDRESS.findall(snippet)
    assert len(found) == 1, "expected one script address, found %r" % (found,)
    return SCRIPT_ADDRESS.sub(lambda m: 'src="%s%s"' % (origin, m.group(2)), snippet), found[0]


PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Slideshow snippet test</title>
<style>body {{ font-family: sans-serif; font-size: 13px; }} img {{ margin: 3px; }}
table {{ border-collapse: collapse; margin: 12px auto; }} td, th {{ border: 1px solid #bbb;
padding: 1px 6px; }}</style>
<script src="/page_watch.js"></script>
</head><body>
<h3>{heading}</h3>
{snippet}<script src="/page_probe.js"></script>
</body></html>
"""


class ProbeResults(html.parser.HTMLParser):
    """Finds the JSON the page's probe left in <pre id="probe-results">."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = None
        self._inside = False

    def handle_starttag(self, tag, attrs):
        if tag == "pre" and ("id", "probe-results") in attrs:
            self._inside = True
            self.text = ""

    def handle_endtag(self, tag):
        if tag == "pre":
            self._inside = False

    def handle_data(self, data):
        if self._inside:
            self.text += data


def load_in_browser(case, work, screenshot=None):
    """Builds the gallery and the page of `case`, loads it in Chromium; returns what the page's
    probe saw, the gallery, the server's requests and the script address found."""
    gallery = Gallery(work, case)
    snippet = make_snippet(case, gallery, work)
    with LoopbackServer(gallery.site) as server:
        page_snippet, script_address = point_at_stand_in(snippet, server.origin)
        gallery.write_page(case.page_folder, PAGE.format(
            heading="%d thumbnails: %s" % (len(case.names), case.title), snippet=page_snippet))
        url = server.origin + case.page_folder
        dumped = run_chromium(url, work, "--dump-dom")
        if screenshot:
            run_chromium(url, work, "--screenshot=" + os.path.abspath(screenshot),
                         "--window-size=1100,840")
        requests = server.requests
    reader = ProbeResults()
    reader.feed(dumped)
    # Missing when the page was left, by a click that followed its link, or never finished.
    assert reader.text is not None, "the page's probe left no results:\n" + dumped[-3000:]
    return json.loads(reader.text), gallery, requests, script_address, server.origin


def name_in(path, folder):
    """The file name an address's path leads to in `folder`, as a web server decodes it."""
    decoded = urllib.parse.unquote_to_bytes(path)
    assert decoded.startswith(folder), (path, folder)
    return decoded[len(folder):]


class SnippetInBrowserTest(unittest.TestCase):
    def check_case(self, case):
        with tempfile.TemporaryDirectory(prefix="snippet-browser-") as work:
            results, gallery, requests, script_address, origin = load_in_browser(case, work)
        self.assertNotIn("probeError", results)
        count = len(case.names)

        # Nothing went wrong in the page: no script error, no failed load, no dialog that a
        # value could have opened.
        self.assertEqual(results["watch"]["errors"], [])
        self.assertEqual(results["watch"]["dialogs"], [])

        # The stand-in was loaded from the address the snippet named, key and all.
        self.assertEqual(results["slideshowScriptAddress"], origin + script_address[1])
        self.assertEqual(script_address[0].partition(":")[0], "https" if case.sized else "http")
        self.assertIn(("/slide.js", script_address[1].partition("?")[2], 200), requests)

        # The page keeps its shape: the snippet's two scripts and, per pair, one link holding
        # one thumbnail; nothing else appeared.
        self.assertEqual(results["scripts"], [origin + "/page_watch.js",
                                              origin + script_address[1], "inline",
                                              origin + "/page_probe.js"])
        expected_census = {"h3": 1, "script": 3, "br": 5, "a": count, "img": count}
        expected_census['class="slideshow"'] = 1
        if "--no-center" not in case.flags:
            expected_census["center"] = 1
        self.assertEqual(results["census"], expected_census)

        # The slideshow is set up as the options say, texts as typed, then given every picture.
        setup = [(c["method"], *c["args"]) for c in results["setup"]]
        self.assertEqual(setup[:len(case.setup)], [tuple(c) for c in case.setup])
        added = setup[len(case.setup):]
        self.assertEqual([c[0] for c in added], ["add"] * count)

        picture_folder, thumb_folder = (
            urllib.parse.urljoin(case.page_folder, alias).encode()
            for alias in (case.picture_alias, case.thumb_alias))
        picture_names = []
        for position, (click, picture, thumbnail) in enumerate(
                zip(results["clicks"], results["pictures"], results["thumbnails"])):
            with self.subTest(position=position, href=click["href"]):
                resolved = urllib.parse.urlsplit(picture["url"])
                # An address on this site, with no scheme, host, query or fragment of its own.
                self.assertEqual((resolved.scheme + "://" + resolved.netloc, resolved.query,
                                  resolved.fragment), (origin, "", ""))
                name = name_in(resolved.path, picture_folder)
                picture_names.append(name)
                # The site serves that very file there...
                self.assertEqual((picture["status"], picture["sha256"]),
                                 (200, gallery.files[name]))
                # ...the link of the same position goes there too, and shows the thumbnail
                # paired with it, which the browser decoded.
                self.assertEqual(click["resolvedHref"], picture["url"])
                self.assertEqual(name_in(urllib.parse.urlsplit(thumbnail["url"]).path,
                                         thumb_folder), b"t_" + name)
                self.assertEqual((thumbnail["status"], thumbnail["sha256"]),
                                 (200, gallery.files[b"t_" + name]))
                self.assertTrue(click["onlyChildIsImage"])
                self.assertEqual(click["imageWidth"], 96)
                # The click opened the slideshow at this picture and kept the page.
                self.assertEqual(click["calls"], [
                    {"method": "show", "args": [wrapped_index(case.start_index, position)]}])
                self.assertFalse(click["followed"])
        self.assertEqual(sorted(picture_names), sorted(case.names))
        if case.order is not None:
            self.assertEqual(picture_names, case.order)
        for name, click in zip(picture_names, results["clicks"]):
            with self.subTest(name=name):
                # Captions and names arrive as text: the census above shows they made no markup.
                self.assertEqual(click["imageAlt"], case.alts[name] if case.alts else "")
                self.assertEqual(click["imageSize"], ["96", "72"] if case.sized else [None, None])
                self.assertEqual(click["imageLoading"],
                                 "lazy" if case.sized else "auto")
        self.assertEqual(len(results["clicks"]), count)



LONG_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Long gallery</title>
<style>body {{ margin: 8px; }} img {{ margin: 3px; }}</style>
<script src="/lazy_probe.js"></script>
</head><body>
{snippet}<script>snippetParsed();</script>
</body></html>
"""


class LongPageTest(unittest.TestCase):
    """A gallery many screens long: with --lazy the browser fetches only the thumbnails near
    the screen, and with --image-sizes nothing moves as they arrive."""

    COUNT = 1200

    def load(self, flags):
        names = [b"p%04d.jpg" % i for i in range(self.COUNT)]
        case = Case("long page", names, flags=flags, picture_blocks=(2, 2))
        with tempfile.TemporaryDirectory(prefix="snippet-browser-") as work:
            gallery = Gallery(work, case)
            snippet = make_snippet(case, gallery, work)
            with LoopbackServer(gallery.site) as server:
                server.httpd.thumbnail_delay = 0.05
                page_snippet, _ = point_at_stand_in(snippet, server.origin)
                gallery.write_page(case.page_folder, LONG_PAGE.format(snippet=page_snippet))
                # Headless Chromium turns lazy loading off unless told otherwise; a browser
                # with a screen has it on.
                posted = run_chromium_until_probe_results(
                    server.origin + case.page_folder, work, server, "--window-size=800,600",
                    "--blink-settings=lazyLoadEnabled=true")
                requests = server.requests
        results = json.loads(posted)
        self.assertEqual(results["errors"], [])
        self.assertEqual(results["imageCount"], self.COUNT)
        thumbnail_requests = [path for path, _, _ in requests if "/thumbs/" in path]
        return results, thumbnail_requests

    def test_lazy_sized_thumbnails_load_near_the_screen_and_nothing_moves(self):
        results, thumbnail_requests = self.load(["--lazy", "--image-sizes"])
        # Before scrolling: the first screens only, not the last thumbnail.
        self.assertGreater(results["fetchedBeforeScrolling"], 0)
        self.assertLess(results["fetchedBeforeScrolling"], self.COUNT // 3)
        self.assertFalse(results["lastLoadedBeforeScrolling"])
        # Scrolled to the end, the last one loads; the middle of the page never did.
        self.assertEqual(results["lastWidthAfterScrolling"], 96)
        self.assertLess(len(thumbnail_requests), self.COUNT * 2 // 3)
        # No layout shift: the last thumbnail stands where it stood before any had arrived.
        self.assertEqual(results["shifts"], [])
        self.assertEqual(results["lastTopWhenSettled"], results["lastTopWhenParsed"])
        self.assertEqual(results["lastTopAfterScrolling"], results["lastTopWhenParsed"])

    def test_without_sizes_the_page_moves_and_without_lazy_every_thumbnail_is_fetched(self):
        # The same measures on the snippet without the options: they do see the difference.
        # (Whether Chromium reports the moves as layout shifts depends on which thumbnails
        # arrive before the first frame; where the last one stands does not.)
        results, thumbnail_requests = self.load(["--lazy"])
        self.assertNotEqual(results["lastTopAfterScrolling"], results["lastTopWhenParsed"])
        results, thumbnail_requests = self.load(["--image-sizes"])
        self.assertEqual(len(thumbnail_requests), self.COUNT)


def add_case_tests():
    """One test per case, named after it."""
    for number, case in enumerate(CASES, start=1):
        def test(self, case=case):
            if case.php and shutil.which("php") is None:
                self.skipTest("php is not installed")
            self.check_case(case)
        slug = re.sub(r"[^a-z0-9]+", "_", case.title.lower()).strip("_")
        setattr(SnippetInBrowserTest, "test_%d_%s" % (number, slug), test)


add_case_tests()


def main():
    global TOOL, CHROMIUM
    arguments = sys.argv[1:]
    screenshot = None
    if "--screenshot" in arguments:
        at = arguments.index("--screenshot")
        screenshot = arguments[at + 1]
        del arguments[at:at + 2]
    TOOL = arguments.pop(0)
    CHROMIUM = find_chromium()
    if CHROMIUM is None:
        print("skipped: Chromium is not installed (Debian: chromium)")
        sys.exit(SKIPPED)
    if screenshot:
        with tempfile.TemporaryDirectory(prefix="snippet-browser-") as work:
            load_in_browser(CASES[1], work, screenshot)
        print("wrote", screenshot)
        return
    unittest.main(argv=[sys.argv[0], *arguments])


if __name__ == "__main__":
    main()
