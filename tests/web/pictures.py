"""PNG pictures read with the standard library, and how alike two are: the
browser test compares the page's screenshots with the native frames."""

import struct
import zlib


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    at, idat, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError("%s: only 8-bit, non-interlaced grey or RGB(A) PNG files are read" % path)
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        _unfilter(kind, line, previous, channels)
        rows.append(_to_rgb(line, channels))
        previous = line
    return width, height, rows


def _unfilter(kind, line, previous, bpp):
    if kind == 1:
        for i in range(bpp, len(line)):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif kind == 2:
        for i in range(len(line)):
            line[i] = (line[i] + previous[i]) & 255
    elif kind == 3:
        for i in range(len(line)):
            left = line[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
    elif kind == 4:
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255


def _to_rgb(line, channels):
    if channels == 3:
        return bytes(line)
    out = bytearray()
    for i in range(0, len(line), channels):
        grey = channels < 3
        out += bytes((line[i], line[i] if grey else line[i + 1], line[i] if grey else line[i + 2]))
    return bytes(out)


def blocks(picture, columns=40, rows=30):
    """The picture's mean colour in a grid of columns x rows blocks."""
    width, height, lines = picture
    bw, bh = width // columns, height // rows
    grid = []
    for by in range(rows):
        sums = [[0, 0, 0] for _ in range(columns)]
        for y in range(by * bh, (by + 1) * bh):
            line = lines[y]
            for bx in range(columns):
                s = sums[bx]
                segment = line[3 * bx * bw:3 * (bx + 1) * bw]
                s[0] += sum(segment[0::3])
                s[1] += sum(segment[1::3])
                s[2] += sum(segment[2::3])
        count = bw * bh
        grid.append([tuple(c / count for c in s) for s in sums])
    return grid


def difference(a, b):
    """(mean absolute difference of the blocks' channels, 0 to 255; the share
    of blocks with a channel more than 48 apart)."""
    ga, gb = blocks(a), blocks(b)
    total, far, n = 0.0, 0, 0
    for row_a, row_b in zip(ga, gb):
        for ca, cb in zip(row_a, row_b):
            d = [abs(x - y) for x, y in zip(ca, cb)]
            total += sum(d) / 3
            far += max(d) > 48
            n += 1
    return total / n, far / n
