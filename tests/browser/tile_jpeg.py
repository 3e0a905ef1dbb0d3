# SPDX-License-Identifier: GPL-3.0-or-later
"""Small real JPEG files for test galleries, without an image library: baseline JPEGs whose
8x8 blocks are each one flat colour, so that every block is a single DC coefficient and an
end-of-block code. Browsers decode them like any photo.
"""

import struct

# Huffman table for DC differences (the usual luminance one): code lengths 1..16, then symbols.
_DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
_DC_SYMBOLS = list(range(12))
# AC: only the end-of-block symbol is ever written, as the one-bit code "0".
_AC_BITS = [1] + [0] * 15
_AC_SYMBOLS = [0x00]


def _codes(bits, symbols):
    """Symbol -> (code, length), assigned canonically as a decoder rebuilds them."""
    codes = {}
    code = 0
    at = 0
    for length, count in enumerate(bits, start=1):
        for _ in range(count):
            codes[symbols[at]] = (code, length)
            code += 1
            at += 1
        code <<= 1
    return codes


_DC_CODES = _codes(_DC_BITS, _DC_SYMBOLS)
_EOB = _codes(_AC_BITS, _AC_SYMBOLS)[0x00]


class _BitWriter:
    def __init__(self):
        self.data = bytearray()
        self._value = 0
        self._count = 0

    def put(self, value, length):
        for shift in range(length - 1, -1, -1):
            self._value = (self._value << 1) | ((value >> shift) & 1)
            self._count += 1
            if self._count == 8:
                self._flush_byte()

    def finish(self):
        while self._count:  # pad with one bits
            self.put(1, 1)
        return bytes(self.data)

    def _flush_byte(self):
        self.data.append(self._value)
        if self._value == 0xFF:
            self.data.append(0x00)  # stuffed byte: 0xFF in the data is never a marker
        self._value = 0
        self._count = 0


def _segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def _ycbcr(red, green, blue):
    return (0.299 * red + 0.587 * green + 0.114 * blue,
            128 - 0.168736 * red - 0.331264 * green + 0.5 * blue,
            128 + 0.5 * red - 0.418688 * green - 0.081312 * blue)


def encode(blocks, comment=b""):
    """A JPEG of len(blocks) rows of len(blocks[0]) 8x8 blocks; blocks[y][x] is (r, g, b)."""
    rows, columns = len(blocks), len(blocks[0])
    out = bytearray(b"\xFF\xD8")
    out += _segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    if comment:
        out += _segment(0xFE, comment)
    # Quantisation by 1: the DC coefficient of a flat block is 8 * (level - 128).
    out += _segment(0xDB, b"\x00" + b"\x01" * 64)
    out += _segment(0xC0, struct.pack(">BHHB", 8, rows * 8, columns * 8, 3) +
                    b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
    out += _segment(0xC4, b"\x00" + bytes(_DC_BITS) + bytes(_DC_SYMBOLS))
    out += _segment(0xC4, b"\x10" + bytes(_AC_BITS) + bytes(_AC_SYMBOLS))
    out += _segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00")
    bits = _BitWriter()
    previous = [0, 0, 0]
    for row in blocks:
        for colour in row:
            for component, level in enumerate(_ycbcr(*colour)):
                dc = max(-1024, min(1016, round(8 * (level - 128))))
                difference = dc - previous[component]
                previous[component] = dc
                size = abs(difference).bit_length()
                bits.put(*_DC_CODES[size])
                if size:
                    bits.put(difference if difference > 0 else difference + (1 << size) - 1,
                             size)
                bits.put(*_EOB)
    out += bits.finish()
    out += b"\xFF\xD9"
    return bytes(out)


def gradient_picture(index, columns=12, rows=9, comment=b""):
    """A diagonal two-colour gradient whose colours depend on `index`: every picture of a
    gallery looks different, and `comment` makes the bytes of each file unique."""
    hue = (index * 67) % 360

    def colour(h, light):
        # A rough hue wheel, enough for distinct tiles.
        sector, fraction = divmod(h / 60.0, 1)
        rising, falling = 255 * fraction, 255 * (1 - fraction)
        rgb = [(255, rising, 0), (falling, 255, 0), (0, 255, rising), (0, falling, 255),
               (rising, 0, 255), (255, 0, falling)][int(sector) % 6]
        return tuple(int(c * light + 40 * (1 - light)) for c in rgb)

    start, end = colour(hue, 0.95), colour((hue + 40) % 360, 0.45)
    blocks = []
    for y in range(rows):
        row = []
        for x in range(columns):
            t = (x + y) / float(columns + rows - 2)
            row.append(tuple(int(a + (b - a) * t) for a, b in zip(start, end)))
        blocks.append(row)
    return encode(blocks, comment)
