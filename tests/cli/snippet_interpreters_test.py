#!/usr/bin/env python3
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

TOOL = None

# Names a Linux file system accepts (anything but "/" and NUL), each a trap for some reader.
HOSTILE_NAMES = [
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
]
THUMBNAIL_ALIAS = "/g/t's \"thumbs\"/"
PICTURE_ALIAS = "/g/full&more<x>/"
BACKGROUND = "'); alert(1); ('\\"
SHADE = "</script><script>alert(2)</script>"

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
process.stdout.write(JSON.stringify(calls));
"""


class SnippetReader(html.parser.HTMLParser):
    """Collects the tags, the inline script and the link handlers of a snippet."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.scripts = []
        self.links = []  # (href, onclick)
        self.images = []  # src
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
        open(os.path.join(thumbs, "t_" + name), "wb").close()
        open(os.path.join(pictures, name), "wb").close()
    return thumbs, pictures


def run_tool(thumbs, pictures, *options):
    result = subprocess.run(
        [TOOL, "--thumbs", thumbs, "--pictures", pictures, "--sort", "asc",
         "--thumb-alias", THUMBNAIL_ALIAS, "--picture-alias", PICTURE_ALIAS,
         "--background", BACKGROUND, "--shade-color", SHADE, *options],
        capture_output=True, check=True)
    return result.stdout.decode("utf-8")


def address_name(address, alias):
    """The file name an address leads to, as a web server decodes it."""
    assert address.startswith(alias), address
    return urllib.parse.unquote(address[len(alias):])


class SnippetInInterpretersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.thumbs, cls.pictures = make_gallery(cls.folder.name)
        cls.snippet = run_tool(cls.thumbs, cls.pictures)
        # Both lists are sorted by bytes, so position i pairs "t_" + name with name.
        cls.names = sorted(HOSTILE_NAMES, key=lambda n: n.encode("utf-8"))
        cls.reader = SnippetReader()
        cls.reader.feed(cls.snippet)
        cls.reader.close()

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
                         ["t_" + n for n in self.names])

    def test_script_registers_every_picture_and_texts_as_typed(self):
        with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8") as job:
            json.dump({"script": self.reader.scripts[1],
                       "handlers": [onclick for _, onclick in self.reader.links]}, job)
            job.flush()
            result = subprocess.run(["node", "-e", NODE_RUNNER, job.name],
                                    capture_output=True, check=True)
        calls = json.loads(result.stdout.decode("utf-8"))

        added = [call[1] for call in calls if call[0] == "add"]
        self.assertEqual([address_name(a, PICTURE_ALIAS) for a in added], self.names)
        self.assertIn(["setBackgroundColor", BACKGROUND], calls)
        self.assertIn(["setShadeColor", SHADE], calls)
        shown = [call[1] for call in calls if call[0] == "show"]
        self.assertEqual(shown, list(range(1, len(HOSTILE_NAMES) + 1)))

    def test_php_prints_the_same_snippet(self):
        wrapped = run_tool(self.thumbs, self.pictures, "--php")
        result = subprocess.run(["php", "-r", wrapped], capture_output=True, check=True)
        # The heredoc keeps the empty line after its opening and drops the last line end.
        self.assertEqual(result.stdout.decode("utf-8"), "\r\n" + self.snippet[:-2])


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
