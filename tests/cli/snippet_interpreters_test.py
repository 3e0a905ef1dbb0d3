#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs snippets made from hostile file names and texts through the programs that will read
them: an HTML parser, JavaScript (node) and PHP. Whatever the names hold, the page must keep
its shape, every address must lead to its file, and the texts must reach the slideshow as typed.

Usage: snippet_interpreters_test.py PATH_TO_VELLUMARK_SNIPPET
"""

import html.parser
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
import picture_metadata  # noqa: E402
import tile_jpeg  # noqa: E402

TOOL = None

# Names a Linux file system accepts (any bytes but "/" and NUL), each a trap for some reader.
HOSTILE_NAMES = [name.encode("utf-8") for name in [
    "Mary's party.jpg",
    'say "cheese".jpg',
    "back\\slash.jpg",
    "<!--<script>alert(1)<.jpg",
    "--> end.jpg",
    "100% #1 ?.jpg",
    "$HOME {$x} ${y}.jpg",
    "line\nbreak.jpg",
    "tab\tcr\r.jpg",
    "\u00e9t\u00e9 \u2600.jpg",
    "a&amp;b.jpg",
    "sep\u2028arator.jpg",
    "EOS.jpg",
    "javascript:alert(1).jpg",
]] + [
    b"caf\xe9.jpg",  # Latin-1
    b"\xff\xfe.jpg",
    b"\xc3\xa9t\xc3\xa9 \xe9t\xe9.jpg",  # valid UTF-8 and Latin-1 in one name
]
THUMBNAIL_ALIAS = "/g/t's \"thumbs\"/"
PICTURE_ALIAS = "/g/full&more<x>/"
BACKGROUND = "'); alert(1); ('\\"
SHADE = "</script><script>alert(2)</script>"
# The numeric texts, which the settings file and the command line pass on unfiltered.
DURATION = "2);</script><script>alert(2)</script>"
FONT_SIZE = "${system('id')}"
BASE = "http://gallery.example/page/"

# A stand-in for the slideshow library: every method call is recorded.
NODE_RUNNER = r"""
const vm = require('vm');
const fs = require('fs');
const input = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
const calls = [];
class VevizIduziz {
  constructor() {
    return new Proxy(this, {
      get: (target, name) => (...args) => { calls.push([name, ...args]); return false; },
    });
  }
}
const context = vm.createContext({VevizIduziz});
vm.runInContext(input.script, context);
for (const handler of input.handlers) vm.runInContext('(function(){' + handler + '})()', context);
// Each address as a browser resolves it on a page at input.base.
const resolve = (address) => {
  const url = new URL(address, input.base);
  return [url.protocol, url.host, url.pathname, url.search, url.hash];
};
process.stdout.write(JSON.stringify({
  calls,
  resolved: input.addresses.map(resolve),
  aliases: input.aliases.map(resolve),
}));
"""


class SnippetReader(html.parser.HTMLParser):
    """Collects the tags, the inline script and the link handlers of a snippet."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.scripts = []
        self.links = []  # (href, onclick)
        self.images = []  # src
        self.image_attributes = []  # every attribute of every <img>, as a browser reads it
        self._in_script = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append(tag)
        if tag == "script":
            self._in_script = True
            self.scripts.append("")
        elif tag == "a":
            self.links.append((attrs.get("href"), attrs.get("onclick")))
        elif tag == "img":
            self.images.append(attrs.get("src"))
            self.image_attributes.append(attrs)

    def handle_endtag(self, tag):
        if tag == "script":
            self._in_script = False

    def handle_data(self, data):
        if self._in_script:
            self.scripts[-1] += data


def make_gallery(root):
    thumbs = os.path.join(root, "thumbs")
    pictures = os.path.join(root, "full")
    os.mkdir(thumbs)
    os.mkdir(pictures)
    for name in HOSTILE_NAMES:
        open(os.path.join(thumbs.encode(), b"t_" + name), "wb").close()
        open(os.path.join(pictures.encode(), name), "wb").close()
    return thumbs, pictures


def run_tool(*arguments):
    result = subprocess.run([TOOL, *arguments], capture_output=True, check=True)
    # Strict: a byte that is not UTF-8 would reach the browser as U+FFFD.
    return result.stdout.decode("utf-8")


def run_on_gallery(thumbs, pictures, *options, thumb_alias=THUMBNAIL_ALIAS,
                   picture_alias=PICTURE_ALIAS):
    return run_tool("--thumbs", thumbs, "--pictures", pictures, "--sort", "asc",
                    "--thumb-alias", thumb_alias, "--picture-alias", picture_alias,
                    "--background", BACKGROUND, "--shade-color", SHADE,
                    "--duration", DURATION, "--font-size", FONT_SIZE, *options)


def read_snippet(snippet):
    reader = SnippetReader()
    reader.feed(snippet)
    reader.close()
    return reader


def run_in_node(reader, aliases=()):
    """Runs the snippet's script and link handlers; resolves every address as a browser."""
    addresses = [href for href, _ in reader.links] + reader.images
    with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8") as job:
        json.dump({"script": reader.scripts[1],
                   "handlers": [onclick for _, onclick in reader.links],
                   "base": BASE, "addresses": addresses, "aliases": list(aliases)}, job)
        job.flush()
        result = subprocess.run(["node", "-e", NODE_RUNNER, job.name],
                                capture_output=True, check=True)
    return json.loads(result.stdout.decode("utf-8"))


def address_name(address, alias):
    """The file name an address leads to, as a web server decodes it."""
    assert address.startswith(alias), address
    return urllib.parse.unquote_to_bytes(address[len(alias):])


class SnippetInInterpretersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.thumbs, cls.pictures = make_gallery(cls.folder.name)
        cls.snippet = run_on_gallery(cls.thumbs, cls.pictures)
        # Both lists are sorted by bytes, so position i pairs "t_" + name with name.
        cls.names = sorted(HOSTILE_NAMES)
        cls.reader = read_snippet(cls.snippet)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_lines_end_in_crlf_and_hold_no_other_break(self):
        self.assertTrue(self.snippet.endswith("\r\n"))
        for line in self.snippet[:-2].split("\r\n"):
            self.assertNotIn("\n", line)
            self.assertNotIn("\r", line)

    def test_page_keeps_its_shape(self):
        count = len(HOSTILE_NAMES)
        self.assertEqual(self.reader.tags.count("script"), 2)
        self.assertEqual(self.reader.tags.count("a"), count)
        self.assertEqual(self.reader.tags.count("img"), count)
        # Besides those: the unclosed "class" tag, center and five br.
        self.assertEqual(len(self.reader.tags), 2 + 2 * count + 7)

    def test_links_and_thumbnails_lead_to_their_files(self):
        hrefs = [href for href, _ in self.reader.links]
        self.assertEqual([address_name(h, PICTURE_ALIAS) for h in hrefs], self.names)
        self.assertEqual([address_name(s, THUMBNAIL_ALIAS) for s in self.reader.images],
                         [b"t_" + n for n in self.names])

    def check_browser_reaches_every_file(self, snippet, thumb_alias, picture_alias):
        reader = read_snippet(snippet)
        result = run_in_node(reader, [picture_alias, thumb_alias])
        added = [call[1] for call in result["calls"] if call[0] == "add"]
        # What the slideshow is given is an address like the link's.
        self.assertEqual(added, [href for href, _ in reader.links])
        picture_folder, thumb_folder = (alias[2] for alias in result["aliases"])
        count = len(self.names)
        expected = ([(picture_folder, name) for name in self.names] +
                    [(thumb_folder, b"t_" + name) for name in self.names])
        for (protocol, host, path, query, fragment), (folder, name) in zip(
                result["resolved"], expected):
            with self.subTest(name=name):
                # No scheme of its own, no "\" read as "/", no "?" or "#" cutting it short.
                self.assertEqual((protocol, host, query, fragment),
                                 ("http:", "gallery.example", "", ""))
                self.assertTrue(path.startswith(folder), path)
                self.assertEqual(urllib.parse.unquote_to_bytes(path[len(folder):]), name)
        self.assertEqual(len(result["resolved"]), 2 * count)

    def test_browser_reaches_every_file(self):
        self.check_browser_reaches_every_file(self.snippet, THUMBNAIL_ALIAS, PICTURE_ALIAS)

    def test_browser_reaches_every_file_without_aliases(self):
        # A name is then the start of the address: "javascript:" must not become its scheme.
        snippet = run_on_gallery(self.thumbs, self.pictures, thumb_alias="", picture_alias="")
        self.check_browser_reaches_every_file(snippet, "", "")

    def test_script_registers_every_picture_and_texts_as_typed(self):
        calls = run_in_node(self.reader)["calls"]

        added = [call[1] for call in calls if call[0] == "add"]
        self.assertEqual([address_name(a, PICTURE_ALIAS) for a in added], self.names)
        self.assertIn(["setBackgroundColor", BACKGROUND], calls)
        self.assertIn(["setShadeColor", SHADE], calls)
        self.assertIn(["setSlideDuration", DURATION], calls)
        self.assertIn(["setFontSize", FONT_SIZE], calls)
        shown = [call[1] for call in calls if call[0] == "show"]
        self.assertEqual(shown, list(range(1, len(HOSTILE_NAMES) + 1)))

    def test_plain_numbers_stay_numbers(self):
        snippet = run_on_gallery(self.thumbs, self.pictures, "--duration", "-42",
                                 "--font-size", "+12")
        calls = run_in_node(read_snippet(snippet))["calls"]
        self.assertIn(["setSlideDuration", -42], calls)
        self.assertIn(["setFontSize", 12], calls)

    def test_php_prints_the_same_snippet(self):
        wrapped = run_on_gallery(self.thumbs, self.pictures, "--php")
        self.assertEqual(run_php(wrapped), "\r\n" + self.snippet[:-2])

    def test_php_prints_values_from_a_settings_file_as_text(self):
        # The window's settings file with the PHP wrap and the font size ticked, and values
        # that PHP would run if they reached the heredoc unescaped.
        settings = {"thumb_folder": self.thumbs, "files_folder": self.pictures,
                    "thumb_alias": "/t/", "files_alias": "/p/", "check10": "1",
                    "fontsize": "${system('id')}", "duration": "{${system('id')}}",
                    "check16": "1"}
        plain = run_tool("--settings", self.write_settings(dict(settings, check15="0")))
        wrapped = run_tool("--settings", self.write_settings(dict(settings, check15="1")))
        printed = run_php(wrapped)
        self.assertNotIn("uid=", printed)
        self.assertEqual(printed, "\r\n" + plain[:-2])
        calls = run_in_node(read_snippet(plain))["calls"]
        self.assertIn(["setFontSize", "${system('id')}"], calls)
        self.assertIn(["setSlideDuration", "{${system('id')}}"], calls)

    def write_settings(self, values):
        path = os.path.join(self.folder.name, "settings-%d.ini" % len(os.listdir(self.folder.name)))
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write("[TorvanZovuvu]\r\n")
            for key, value in values.items():
                file.write("%s=%s\r\n" % (key, value))
        return path


# Captions stored in pictures, each a trap for one of the readers.
HOSTILE_CAPTIONS = [
    b'"><script>alert(1)</script>',
    b"</a><img src=x onerror=alert(2)>",
    b"it's \"quoted\" & <b>bold</b> '); alert(3); ('",
    b"line\nbreak\r\nEOS;\n${x} {$y} {${system('id')}} \\",
    b"<!-- --> <![CDATA[ ]]>",
]


class LargeGalleryOptionsInInterpretersTest(unittest.TestCase):
    """Every option for large galleries on, over hostile names whose pictures hold hostile
    captions (in EXIF, IPTC and XMP) and dates: the page keeps its shape, the captions and
    names arrive as text in the alt attribute, the script runs, PHP prints it unchanged."""

    OPTIONS = ["--lazy", "--image-sizes", "--sort", "date-desc", "--https"]

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = cls.folder.name.encode()
        cls.thumbs, cls.pictures = os.path.join(root, b"thumbs"), os.path.join(root, b"full")
        os.mkdir(cls.thumbs)
        os.mkdir(cls.pictures)
        cls.captions = {}
        for position, name in enumerate(sorted(HOSTILE_NAMES)):
            caption = HOSTILE_CAPTIONS[position % len(HOSTILE_CAPTIONS)]
            cls.captions[name] = caption
            # Dates rise with the names: date-desc lists them in reverse name order.
            date = b"2001:02:03 04:05:%02d" % position
            kind = position % 3
            segments = [picture_metadata.exif_segment(date, caption if kind == 0 else None)]
            if kind == 1:
                segments.append(picture_metadata.iptc_segment(caption))
            if kind == 2:
                segments.append(picture_metadata.xmp_segment(
                    caption.replace(b"&", b"&amp;").replace(b"<", b"&lt;")))
            with open(os.path.join(cls.pictures, name), "wb") as file:
                file.write(picture_metadata.with_segments(tile_jpeg.gradient_picture(position, 2, 2),
                                                          *segments))
            with open(os.path.join(cls.thumbs, b"t_" + name), "wb") as file:
                file.write(tile_jpeg.gradient_picture(position, 3 + position % 4, 2))
        cls.names = list(reversed(sorted(HOSTILE_NAMES)))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def snippet(self, *options):
        return run_on_gallery(self.thumbs, self.pictures, *self.OPTIONS, *options)

    def check_shape_and_alts(self, snippet, alt_of):
        reader = read_snippet(snippet)
        count = len(HOSTILE_NAMES)
        self.assertEqual(reader.tags.count("script"), 2)
        self.assertEqual(len(reader.tags), 2 + 2 * count + 7)
        hrefs = [href for href, _ in reader.links]
        self.assertEqual([address_name(h, PICTURE_ALIAS) for h in hrefs], self.names)
        for name, attributes in zip(self.names, reader.image_attributes):
            with self.subTest(name=name):
                self.assertEqual(attributes["alt"], alt_of(name))
                position = sorted(HOSTILE_NAMES).index(name)
                self.assertEqual((attributes["width"], attributes["height"]),
                                 (str(8 * (3 + position % 4)), "16"))
                self.assertEqual((attributes["loading"], attributes["decoding"]),
                                 ("lazy", "async"))
        # The script still runs, gives every picture and opens each at its place.
        calls = run_in_node(reader)["calls"]
        added = [call[1] for call in calls if call[0] == "add"]
        self.assertEqual(added, hrefs)
        self.assertEqual([c[1] for c in calls if c[0] == "show"], list(range(1, count + 1)))
        self.assertTrue(snippet.startswith('<script type="text/javascript" src="https://'))

    def test_captions_arrive_as_text(self):
        snippet = self.snippet("--alt", "captions")
        self.check_shape_and_alts(
            snippet, lambda name: self.captions[name].strip(b" \r\n").decode("utf-8"))
        wrapped = self.snippet("--alt", "captions", "--php")
        printed = run_php(wrapped)
        self.assertNotIn("uid=", printed)
        self.assertEqual(printed, "\r\n" + snippet[:-2])

    def test_names_arrive_as_text(self):
        def alt_of(name):
            stem = name[:name.rfind(b".")]
            text = stem.replace(b"_", b" ").replace(b"-", b" ").decode("utf-8", "surrogateescape")
            # Bytes that are not UTF-8 are read as Latin-1.
            return "".join(chr(ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c
                           for c in text)

        snippet = self.snippet("--alt", "names")
        self.check_shape_and_alts(snippet, alt_of)
        self.assertEqual(run_php(self.snippet("--alt", "names", "--php")), "\r\n" + snippet[:-2])


def run_php(snippet):
    result = subprocess.run(["php", "-r", snippet], capture_output=True, check=True)
    # A warning means PHP read something of the snippet as code.
    assert result.stderr == b"", result.stderr
    return result.stdout.decode("utf-8")


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
