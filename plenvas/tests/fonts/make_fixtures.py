#!/usr/bin/python3
"""Writes the small fixture fonts of the text tests into this folder.

Run once after changing it; the outputs are committed. Needs the Debian package python3-fonttools.
Every fixture has 1000 units per em, ascender 800 and descender -200, and maps "A" (and for some
"B") to glyphs whose outlines are simple boxes, so the tests can predict their metrics.
"""
import io
import os
import struct
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables.TupleVariation import TupleVariation

HERE = os.path.dirname(os.path.abspath(__file__))


def box_glyph(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty_glyph():
    return TTGlyphPen(None).glyph()


def truetype(name, glyphs, cmap, os2=None, italic_angle=0):
    """glyphs: list of (name, glyph, advance); the left side bearing is the outline's left edge."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([g[0] for g in glyphs])
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({g[0]: g[1] for g in glyphs})
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({g[0]: (g[2], getattr(glyf[g[0]], "xMin", 0)) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2(**(os2 or {}))
    fb.setupPost(italicAngle=italic_angle)
    return fb


def basic_glyphs():
    return [
        (".notdef", box_glyph(50, 0, 450, 700), 500),
        ("space", empty_glyph(), 250),
        ("A", box_glyph(100, 0, 500, 700), 600),
        ("B", box_glyph(100, 0, 400, 700), 500),
    ]


BASIC_CMAP = {0x20: "space", 0x41: "A", 0x42: "B"}


def save(fb_or_font, file_name):
    font = fb_or_font.font if isinstance(fb_or_font, FontBuilder) else fb_or_font
    # Fixed time stamps, so that running the script again changes no committed byte.
    font["head"].created = font["head"].modified = 0
    font.recalcTimestamp = False
    font.save(os.path.join(HERE, file_name))


def variable():
    fb = truetype("Fixture Variable", basic_glyphs(), BASIC_CMAP)
    fb.setupFvar(axes=[("wght", 100, 400, 900, "Weight"), ("wdth", 50, 100, 200, "Width")], instances=[])
    fb.font["fvar"].axes[1].flags = 0x0001  # hidden from pickers
    # Heavier makes "A" wider to the right: at wght 900 its right edge moves from 500 to 700.
    fb.setupGvar({
        "A": [TupleVariation({"wght": (0.0, 1.0, 1.0)}, [(0, 0), (0, 0), (200, 0), (200, 0), (0, 0), (0, 0), (0, 0), (0, 0)])],
    })
    save(fb, "variable.ttf")


def no_os2():
    fb = truetype("Fixture NoOS2", basic_glyphs(), BASIC_CMAP, italic_angle=-12)
    del fb.font["OS/2"]
    save(fb, "no_os2_italic.ttf")


def selection(file_name, version, fs_selection, width_class):
    fb = truetype("Fixture Selection", basic_glyphs(), BASIC_CMAP,
                  os2={"version": version, "fsSelection": fs_selection, "usWidthClass": width_class,
                       "usWeightClass": 700})
    save(fb, file_name)


def short_os2():
    fb = truetype("Fixture ShortOS2", basic_glyphs(), BASIC_CMAP, os2={"fsSelection": 0x21})
    buffer = io.BytesIO()
    fb.font.save(buffer)
    font = TTFont(io.BytesIO(buffer.getvalue()))
    raw = font.getTableData("OS/2")
    table = DefaultTable("OS/2")
    table.data = raw[:60]  # weight and width still there, fsSelection cut off
    font["OS/2"] = table
    save(font, "short_os2.ttf")


def png(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def sbix():
    from fontTools.ttLib.tables.sbixGlyph import Glyph as SbixGlyph
    from fontTools.ttLib.tables.sbixStrike import Strike
    from fontTools.ttLib import newTable

    glyphs = basic_glyphs()
    glyphs[2] = ("A", empty_glyph(), 600)  # "A" only exists as a picture
    fb = truetype("Fixture Sbix", glyphs, BASIC_CMAP)
    table = newTable("sbix")
    table.version = 1
    table.flags = 1
    for ppem, size, colour in ((20, 4, (255, 0, 0, 255)), (100, 8, (0, 0, 255, 255))):
        strike = Strike(ppem=ppem, resolution=72)
        strike.glyphs["A"] = SbixGlyph(glyphName="A", graphicType="png ", originOffsetX=2,
                                       originOffsetY=-1, imageData=png(size, size, colour))
        table.strikes[ppem] = strike
    # "B" has a picture that is not a PNG: it must fall back to its outline.
    table.strikes[100].glyphs["B"] = SbixGlyph(glyphName="B", graphicType="png ", originOffsetX=0,
                                               originOffsetY=0, imageData=b"not a png at all")
    fb.font["sbix"] = table
    save(fb, "sbix.ttf")


def cbdt():
    """Two colour strikes written byte by byte: 20 ppem through index format 1 and image format 17,
    100 ppem through index format 2 and image format 19."""
    glyphs = basic_glyphs()
    glyphs[2] = ("A", empty_glyph(), 600)
    fb = truetype("Fixture Cbdt", glyphs, BASIC_CMAP)
    glyph_a = 2
    small = png(4, 4, (255, 0, 0, 255))
    big = png(8, 8, (0, 0, 255, 255))

    cbdt = struct.pack(">HH", 3, 0)
    small_at = len(cbdt)
    cbdt += struct.pack(">BBbbB", 4, 4, 1, 3, 5) + struct.pack(">I", len(small)) + small
    big_at = len(cbdt)
    cbdt += struct.pack(">I", len(big)) + big

    def size_record(array_offset, tables_size, ppem):
        line = bytes(12)
        return (struct.pack(">IIII", array_offset, tables_size, 1, 0) + line + line
                + struct.pack(">HHBBBb", glyph_a, glyph_a, ppem, ppem, 32, 1))

    header_size = 8 + 2 * 48
    # Strike 1: array record (8) + index subtable format 1 (8 + 2 offsets).
    array1 = header_size
    sub1 = struct.pack(">HHI", 1, 17, small_at) + struct.pack(">II", 0, big_at - small_at)
    table1 = struct.pack(">HHI", glyph_a, glyph_a, 8) + sub1
    # Strike 2: array record + index subtable format 2 (imageSize, big metrics).
    array2 = array1 + len(table1)
    big_metrics = struct.pack(">BBbbBbbB", 8, 8, 2, 7, 10, 0, 0, 0)
    sub2 = struct.pack(">HHI", 2, 19, big_at) + struct.pack(">I", 4 + len(big)) + big_metrics
    table2 = struct.pack(">HHI", glyph_a, glyph_a, 8) + sub2
    cblc = (struct.pack(">HHI", 3, 0, 2) + size_record(array1, len(table1), 20)
            + size_record(array2, len(table2), 100) + table1 + table2)

    for tag, data in (("CBDT", cbdt), ("CBLC", cblc)):
        table = DefaultTable(tag)
        table.data = data
        fb.font[tag] = table
    save(fb, "cbdt.ttf")


def empty_cff():
    """Advances and layout tables without outlines, like the CJK fallback subset."""
    fb = FontBuilder(1000, isTTF=False)
    order = [".notdef", "space", "A", "B"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(BASIC_CMAP)
    charstrings = {}
    for name in order:
        pen = T2CharStringPen(0, None)
        charstrings[name] = pen.getCharString()  # nothing but endchar
    fb.setupCFF("FixtureEmptyCFF", {"FullName": "Fixture EmptyCFF"}, charstrings, {})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "space": (250, 0), "A": (600, 0), "B": (500, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture EmptyCFF", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    save(fb, "empty_cff.otf")


if __name__ == "__main__":
    variable()
    no_os2()
    selection("oblique_v3.ttf", 3, 0x200, 0)
    selection("oblique_v4.ttf", 4, 0x200, 10)
    selection("bold_italic.ttf", 4, 0x21, 3)
    short_os2()
    sbix()
    cbdt()
    empty_cff()
