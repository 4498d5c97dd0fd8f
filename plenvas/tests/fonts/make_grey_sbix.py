#!/usr/bin/python3
"""Writes grey_sbix.ttf: sbix.ttf with every PNG picture replaced by a greyscale PNG (colour type 0,
one byte per pixel) of the same size, grey 160. Standard library only; run after make_fixtures.py.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GREY = 160


def grey_png(width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes([GREY]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def main():
    font = open(os.path.join(HERE, "sbix.ttf"), "rb").read()
    version, num_tables = struct.unpack(">IH", font[:6])
    tables = {}
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag] = font[offset:offset + length]
    num_glyphs = struct.unpack(">H", tables[b"maxp"][4:6])[0]

    sbix = tables[b"sbix"]
    sbix_version, flags, num_strikes = struct.unpack(">HHI", sbix[:8])
    strike_offsets = struct.unpack(">%dI" % num_strikes, sbix[8:8 + 4 * num_strikes])
    strikes = []
    for so in strike_offsets:
        ppem, ppi = struct.unpack(">HH", sbix[so:so + 4])
        offs = struct.unpack(">%dI" % (num_glyphs + 1), sbix[so + 4:so + 8 + 4 * num_glyphs])
        glyphs = []
        for g in range(num_glyphs):
            record = sbix[so + offs[g]:so + offs[g + 1]]
            if record and record[4:8] == b"png " and record[8:16] == b"\x89PNG\r\n\x1a\n":
                width, height = struct.unpack(">II", record[24:32])
                record = record[:8] + grey_png(width, height)
            glyphs.append(record)
        body = b""
        offsets = []
        start = 4 + 4 * (num_glyphs + 1)
        for record in glyphs:
            offsets.append(start + len(body))
            body += record
        offsets.append(start + len(body))
        strikes.append(struct.pack(">HH", ppem, ppi) + struct.pack(">%dI" % len(offsets), *offsets) + body)
    header = struct.pack(">HHI", sbix_version, flags, num_strikes)
    at = len(header) + 4 * num_strikes
    offsets = []
    for s in strikes:
        offsets.append(at)
        at += len(s)
    tables[b"sbix"] = header + struct.pack(">%dI" % num_strikes, *offsets) + b"".join(strikes)

    tags = sorted(tables)
    out = bytearray(font[:12])
    data = bytearray()
    offset = 12 + 16 * len(tags)
    for tag in tags:
        table = tables[tag]
        out += struct.pack(">4sIII", tag, checksum(table), offset + len(data), len(table))
        data += table + b"\0" * (-len(table) % 4)
    open(os.path.join(HERE, "grey_sbix.ttf"), "wb").write(bytes(out + data))


if __name__ == "__main__":
    main()
