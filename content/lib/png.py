"""8-bit RGBA pictures drawn in memory and written as PNG files."""

import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


class Image:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(fill) * (width * height))

    def get(self, x, y):
        at = (y * self.width + x) * 4
        return tuple(self.pixels[at:at + 4])

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            at = (y * self.width + x) * 4
            self.pixels[at:at + 4] = bytes(colour)

    def blend(self, x, y, colour):
        """Draws colour over the pixel by its alpha."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            return
        at = (y * self.width + x) * 4
        r, g, b, a = colour
        if a >= 255:
            self.pixels[at:at + 4] = bytes(colour)
            return
        dr, dg, db, da = self.pixels[at:at + 4]
        out_a = a + da * (255 - a) // 255
        if out_a == 0:
            return
        mix = lambda s, d: (s * a + d * da * (255 - a) // 255) // out_a
        self.pixels[at:at + 4] = bytes((mix(r, dr), mix(g, dg), mix(b, db), out_a))

    def fill_rect(self, x, y, w, h, colour, under=False):
        """Fills the rectangle; under: only where the picture is clear."""
        for yy in range(max(0, y), min(self.height, y + h)):
            for xx in range(max(0, x), min(self.width, x + w)):
                if under and self.pixels[(yy * self.width + xx) * 4 + 3] != 0:
                    continue
                self.set(xx, yy, colour)

    def fill_ellipse(self, cx, cy, rx, ry, colour):
        for yy in range(max(0, int(cy - ry)), min(self.height, int(cy + ry) + 1)):
            for xx in range(max(0, int(cx - rx)), min(self.width, int(cx + rx) + 1)):
                dx = (xx + 0.5 - cx) / rx
                dy = (yy + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.blend(xx, yy, colour)

    def fill_polygon(self, points, colour):
        """Even-odd fill of a closed polygon, sampled at pixel centres."""
        ys = [p[1] for p in points]
        for yy in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            sy = yy + 0.5
            crossings = []
            for i in range(len(points)):
                (x0, y0), (x1, y1) = points[i], points[(i + 1) % len(points)]
                if (y0 <= sy < y1) or (y1 <= sy < y0):
                    crossings.append(x0 + (sy - y0) * (x1 - x0) / (y1 - y0))
            crossings.sort()
            for a, b in zip(crossings[0::2], crossings[1::2]):
                for xx in range(max(0, int(a + 0.5)), min(self.width, int(b + 0.5))):
                    self.blend(xx, yy, colour)

    def vertical_gradient(self, top, bottom):
        for yy in range(self.height):
            t = yy / max(1, self.height - 1)
            colour = bytes(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
            row = colour * self.width
            self.pixels[yy * self.width * 4:(yy + 1) * self.width * 4] = row

    def encode(self):
        raw = bytearray()
        stride = self.width * 4
        for yy in range(self.height):
            raw.append(0)  # filter: none
            raw += self.pixels[yy * stride:(yy + 1) * stride]
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) +
                _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))
