# SPDX-License-Identifier: GPL-3.0-or-later
"""Metadata segments for test JPEGs: an EXIF date taken and description, an IPTC caption and
an XMP dc:description, placed after the start-of-image marker of a JPEG made by tile_jpeg.
"""

import struct


def _segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def _ascii_entry(tag, text, data_at, little):
    """An IFD entry for an ASCII value stored at `data_at`; returns (entry, value bytes)."""
    value = text + b"\x00"
    order = "<" if little else ">"
    if len(value) <= 4:
        return struct.pack(order + "HHI", tag, 2, len(value)) + value.ljust(4, b"\x00"), b""
    return struct.pack(order + "HHII", tag, 2, len(value), data_at), value


def exif_segment(date_taken=None, description=None, little=True):
    """APP1 Exif: IFD0 with ImageDescription and a pointer to the Exif IFD holding
    DateTimeOriginal. Texts are bytes."""
    order = "<" if little else ">"
    header = (b"II*\x00" if little else b"MM\x00*") + struct.pack(order + "I", 8)
    ifd0_entries = (1 if description is not None else 0) + 1
    ifd0_size = 2 + 12 * ifd0_entries + 4
    exif_at = 8 + ifd0_size
    exif_size = 2 + 12 * (1 if date_taken is not None else 0) + 4
    data_at = exif_at + exif_size
    data = b""
    entries = b""
    if description is not None:
        entry, value = _ascii_entry(0x010E, description, data_at + len(data), little)
        entries += entry
        data += value
    entries += struct.pack(order + "HHII", 0x8769, 4, 1, exif_at)
    ifd0 = struct.pack(order + "H", ifd0_entries) + entries + struct.pack(order + "I", 0)
    exif_entries = b""
    if date_taken is not None:
        entry, value = _ascii_entry(0x9003, date_taken, data_at + len(data), little)
        exif_entries += entry
        data += value
    exif = (struct.pack(order + "H", 1 if date_taken is not None else 0) + exif_entries +
            struct.pack(order + "I", 0))
    return _segment(0xE1, b"Exif\x00\x00" + header + ifd0 + exif + data)


def iptc_segment(caption):
    record = b"\x1c\x02\x78" + struct.pack(">H", len(caption)) + caption
    resource = b"8BIM" + struct.pack(">H", 0x0404) + b"\x00\x00" + struct.pack(">I", len(record))
    resource += record + (b"\x00" if len(record) % 2 else b"")
    return _segment(0xED, b"Photoshop 3.0\x00" + resource)


def xmp_segment(description_xml):
    """`description_xml` is already XML text (escaped as XML would hold it)."""
    packet = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
              b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description '
              b'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:description><rdf:Alt>'
              b'<rdf:li xml:lang="x-default">' + description_xml +
              b'</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>')
    return _segment(0xE1, b"http://ns.adobe.com/xap/1.0/\x00" + packet)


def with_segments(jpeg, *segments):
    """The JPEG with `segments` right after its start-of-image marker."""
    assert jpeg[:2] == b"\xFF\xD8"
    return jpeg[:2] + b"".join(segments) + jpeg[2:]
