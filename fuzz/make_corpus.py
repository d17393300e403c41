#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/:
tiny well-formed inputs, built here byte by byte (the JPEG seeds by ffmpeg),
so that each target starts from files its reader accepts. Findings are kept
beside them under names starting with "finding-"; this script leaves those
alone. Usage: fuzz/make_corpus.py"""
import gzip
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# --- NAF -------------------------------------------------------------------

def naf(meshes, materials=1, select=0):
    out = b"OBJC" + struct.pack("<iii", 0, materials, 0)
    for i in range(materials):
        out += b"MTRL" + struct.pack("<i", i)
        out += struct.pack("<4f", 0.2, 0.3, 0.4, 1) + struct.pack("<4f", 0.8, 0.7, 0.6, 1)
        out += struct.pack("<4f", 0, 0, 0, 1) + struct.pack("<fi", 10.0, 0)
    out += b"mTRL" + struct.pack("<i", select)
    for vertices, triangles in meshes:
        out += b"MESH" + struct.pack("<ii", len(vertices), len(triangles))
        for v in vertices:
            out += struct.pack("<8f", *v)
        for t in triangles:
            out += struct.pack("<3I", *t)
    return out


def vertex(x, y, z):
    return (0, 0, 0, 1, 0, x, y, z)


TRIANGLE = ([vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)], [(0, 1, 2)])
QUAD = ([vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 1, 0), vertex(0, 1, 0)], [(0, 1, 2), (0, 2, 3)])
for target in ("naf_fuzz", "naf_pack_fuzz"):
    write(target, "one-triangle.naf", naf([TRIANGLE]))
    write(target, "two-meshes.naf", naf([TRIANGLE, QUAD], materials=2, select=1))
    write(target, "no-mesh.naf", naf([]))

# --- pack ------------------------------------------------------------------


def pack_layout(members):
    header = 12
    directory = b""
    body = b""
    offset = header + 64 * len(members)
    for name, data in members:
        directory += name.encode().ljust(56, b"\0") + struct.pack("<II", offset + len(body), len(data))
        body += data
    return b"BWP1" + struct.pack("<II", header, len(members)) + directory + body


def gz(data):
    return gzip.compress(data, compresslevel=9, mtime=0)


def pack_input(members, script):
    packed = gz(pack_layout(members))
    return struct.pack(">H", len(packed)) + packed + script


# Script ops: byte op (stream op % 3, action (op >> 2) % 6), then arguments.
OPEN, READ, READ_ITEMS, SEEK, TELL, REOPEN = (a << 2 for a in range(6))
script = bytes([OPEN, 0, READ]) + struct.pack(">i", 100) + bytes([SEEK]) + struct.pack(">i", 2) + bytes([0])
script += bytes([OPEN | 1, 1, READ_ITEMS | 1, 5, 20, TELL | 1, OPEN | 2, 3, READ | 2]) + struct.pack(">i", 64)
write("pack_fuzz", "two-members", pack_input([("data/a", b"hello pack"), ("data/beq2.it", bytes(range(200)))], script))
write("pack_fuzz", "empty-member", pack_input([("data/inicio/fondo.png", b"")], bytes([OPEN, 2, READ, 0, 0, 0, 9])))
write("pack_fuzz", "reopen", pack_input([("data/a", b"x" * 300)], bytes([OPEN, 0, REOPEN, 0, READ, 0, 0, 1, 0])))


def pack_with_entry(offset, size, directory=12):
    """A pack of one entry "data/a" whose directory says where it lies."""
    entry = b"data/a".ljust(56, b"\0") + struct.pack("<II", offset, size)
    return b"BWP1" + struct.pack("<II", directory, 1) + entry + b"bytes of a"


def raw_pack_input(layout, script):
    packed = gz(layout)
    return struct.pack(">H", len(packed)) + packed + script


# Entries and a directory a reader must not unpack to: past 512 MiB.
open_and_read = bytes([OPEN, 0, READ]) + struct.pack(">i", 64)
write("pack_fuzz", "entry-at-3.75-gib", raw_pack_input(pack_with_entry(0xF0000000, 10), open_and_read))
write("pack_fuzz", "entry-claiming-4-gib", raw_pack_input(pack_with_entry(76, 0xFFFFFFFF), open_and_read))
write("pack_fuzz", "directory-past-512-mib", raw_pack_input(pack_with_entry(76, 10, directory=0x20000000), open_and_read))

# --- pictures ----------------------------------------------------------------


def png(width, height, channels, pixel):
    kinds = {1: 0, 3: 2, 4: 6}
    rows = b"".join(b"\0" + pixel(y) * width for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kinds[channels], 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def jpeg(size):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "seed.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc=size={size}", "-frames:v", "1",
                        path], check=True)
        with open(path, "rb") as data:
            return data.read()


# First byte: bit 0 picks the pack, bit 1 the extension (.png, .jpg).
small_rgb = png(4, 4, 3, lambda y: bytes([40 * y, 200, 10]))
small_rgba = png(3, 2, 4, lambda y: bytes([255, 0, 0, 128 * y]))
credits = png(256, 256, 3, lambda y: b"\0\0\0" if y < 128 else b"\xff\xff\xff")
write("picture_fuzz", "png-plain", b"\0" + small_rgb)
write("picture_fuzz", "png-pack-alpha", b"\1" + small_rgba)
write("picture_fuzz", "png-credits-size", b"\0" + credits)
write("picture_fuzz", "jpg-plain", b"\2" + jpeg("8x8"))
write("picture_fuzz", "jpg-pack", b"\3" + jpeg("16x8"))



def with_jpeg_frame_size(data, width, height):
    """A JPEG whose frame header states another size than its data holds."""
    at = data.index(b"\xff\xc0")
    return data[:at + 5] + struct.pack(">HH", height, width) + data[at + 9:]


def png_claiming(width, height, rows_given):
    """A PNG whose image data holds `rows_given` rows of its `height`."""
    raw = b"".join(b"\0" + b"\x80" * (3 * width) for _ in range(rows_given))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Headers asking for far more pixels than their files hold, which DevIL
# would allocate and leave grey (the JPEG) or fail on late (the PNG).
write("picture_fuzz", "jpg-8192-by-8192-in-a-small-file", b"\2" + with_jpeg_frame_size(jpeg("16x16"), 8192, 8192))
write("picture_fuzz", "png-8192-by-8192-with-two-rows", b"\1" + png_claiming(8192, 8192, 2))

# --- icon --------------------------------------------------------------------


def ico(width, height):
    pixels = b"".join(bytes([0, 128, 255, 255]) * width for _ in range(height))
    mask = b"\0" * (((width + 31) // 32) * 4 * height)
    dib = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = dib + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(image), 22) + image


def ico_png(width, height):
    image = png(width, height, 4, lambda y: bytes([0, 255, 0, 255]))
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(image), 22) + image


write("icon_fuzz", "bmp-2x2.ico", ico(2, 2))
write("icon_fuzz", "bmp-3x1.ico", ico(3, 1))
write("icon_fuzz", "png-4x4.ico", ico_png(4, 4))

# --- module ------------------------------------------------------------------


def impulse_tracker(orders, rows=8, notes=()):
    """A module with no samples and one pattern; `notes` are (row, channel,
    note) triples, `orders` ends with 255."""
    order_bytes = bytes(orders)
    pattern_data = b""
    by_row = {}
    for row, channel, note in notes:
        by_row.setdefault(row, []).append((channel, note))
    for row in range(rows):
        for channel, note in by_row.get(row, []):
            pattern_data += bytes([(channel + 1) | 0x80, 1, note])
        pattern_data += b"\0"
    pattern = struct.pack("<HH4x", len(pattern_data), rows) + pattern_data
    header = b"IMPM" + b"seed".ljust(26, b"\0") + struct.pack("<BB", 4, 16)
    header += struct.pack("<HHHHHHHH", len(order_bytes), 0, 0, 1, 0x0214, 0x0214, 0x0009, 0)
    header += struct.pack("<BBBBBBHII", 128, 48, 6, 125, 128, 0, 0, 0, 0)
    header += bytes([32] * 4 + [0xA0] * 60) + bytes([64] * 64)
    pattern_offset = len(header) + len(order_bytes) + 4
    return header + order_bytes + struct.pack("<I", pattern_offset) + pattern


# First byte: bit 0 picks the pack.
write("module_fuzz", "plain.it", b"\0" + impulse_tracker([0, 255], notes=[(0, 0, 60), (4, 1, 64)]))
write("module_fuzz", "pack.it", b"\1" + impulse_tracker([0, 0, 255]))

# --- morph maps ----------------------------------------------------------------


def morph(width, height, key_black, fractions, pictures):
    return bytes([width - 1, height - 1, 1 if key_black else 0] + fractions) + b"".join(pictures)


def picture(width, height, shape):
    return b"".join((b"\xff\xff\xff" if shape(x, y) else b"\0\0\0") for y in range(height) for x in range(width))


disc = picture(8, 8, lambda x, y: (x - 4) ** 2 + (y - 4) ** 2 < 6)
bar = picture(8, 8, lambda x, y: 2 <= y <= 4)
full = picture(8, 8, lambda x, y: True)
write("morph_fuzz", "disc-bar-full", morph(8, 8, True, [128, 64, 32], [disc, bar, full]))
write("morph_fuzz", "grow-from-nothing", morph(8, 8, True, [200, 255, 10], [picture(8, 8, lambda x, y: False), disc, bar]))

# --- command line --------------------------------------------------------------

for name, arguments in {
    "capture": ["--capture", "shots", "--fps", "30"],
    "stretch": ["--capture", "shots", "--from", "4", "--until", "4:64"],
    "frames": ["--capture", "shots", "--from", "6", "--frames", "0,60,100-120"],
    "bench": ["--bench", "--window"],
    "video": ["--video", "out.mp4", "--help"],
}.items():
    write("command_line_fuzz", name, b"\0".join(a.encode() for a in arguments))
