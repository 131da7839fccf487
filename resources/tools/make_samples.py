#!/usr/bin/env python3
"""Writes the sample files that ship beside the program (all made here, for trying Quorrix out).

Run from this folder's parent: python3 tools/make_samples.py
"""
import struct
import zlib

SAMPLES = "Samples/"


def png(width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw += bytes(pixel(x, y))
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def sunrise(x, y):
    # A sky fading from blue to orange, a sun, and a green hill.
    w, h = 96, 64
    if (x - 48) ** 2 + (y - 40) ** 2 < 14 ** 2:
        return (255, 214, 64)
    if y > 44 + ((x - 48) ** 2) // 160:
        return (58, 140, 72)
    t = y / h
    return (int(70 + 180 * t), int(130 + 60 * t), int(220 - 140 * t))


with open(SAMPLES + "sunrise.png", "wb") as f:
    f.write(png(96, 64, sunrise))

with open(SAMPLES + "Café menu.txt", "w", encoding="utf-8") as f:
    f.write("Café Lumière — today's menu\n\n"
            "Soup of the day ............ 4.50\n"
            "Crêpe with apples .......... 5.20\n"
            "Espresso ................... 2.10\n"
            "Tea with lemon ............. 2.40\n")

with open(SAMPLES + "Meeting notes.rtf", "w", encoding="ascii") as f:
    f.write(r"""{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}
\f0\fs28\b Project meeting\b0\par
\fs22 Date: 12 March\par
\par
\b Decisions\b0\par
- Ship the first release on Friday.\par
- Keep the sample files small.\par
\par
\b Next steps\b0\par
- Anna writes the release notes.\par
- Ben checks the installer on a clean machine.\par
}
""")

with open(SAMPLES + "budget.csv", "w", encoding="utf-8") as f:
    f.write("Item,Quarter,Amount\nRent,Q1,3600\nPower,Q1,410\nTravel,Q1,925\nRent,Q2,3600\nPower,Q2,385\n")
