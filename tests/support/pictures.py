"""Pictures of the form, from any window system: the layout they must show, and reading them.

A Picture is rows of (r, g, b) bytes. The checks raise AssertionError naming the first thing
that is wrong, so that wait_for can retry them until the window gets there.
"""

import collections
import re
import struct
import zlib

BTN_FACE = (240, 240, 240)
WHITE = (255, 255, 255)
RED = (255, 0, 0)
GREEN = (0, 128, 0)
BLUE = (0, 0, 255)
FIGURE_COLOURS = {RED: "red", GREEN: "green", BLUE: "blue"}
# What a test paints over a window from outside: a colour the program never draws.
MAGENTA = (255, 0, 255)

# The figures' colours, as drawn where pixels are blended at their edges (an icon's).
FIGURE_HUES = {
    "red": lambda r, g, b: r > 150 and r > g + 80 and r > b + 80,
    "green": lambda r, g, b: g > 90 and g > r + 50 and g > b + 50,
    "blue": lambda r, g, b: b > 150 and b > r + 80 and b > g + 80,
}

CLIENT = (450, 362)
PICTURE = (8, 8, 433, 345)  # left, top, width, height inside the client area


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i : i + 3])

    def region(self, left, top, width, height):
        """The bytes of a rectangle, clipped to the picture."""
        right, bottom = min(left + width, self.width), min(top + height, self.height)
        return b"".join(self.rgb[3 * (y * self.width + left) : 3 * (y * self.width + right)]
                        for y in range(top, bottom))

    def colours(self, left, top, width, height):
        """Each colour in a rectangle, clipped to the picture, with one place where it is."""
        found = {}
        right, bottom = min(left + width, self.width), min(top + height, self.height)
        for y in range(top, bottom):
            row = self.rgb[3 * y * self.width : 3 * (y + 1) * self.width]
            for x in range(left, right):
                found.setdefault(tuple(row[3 * x : 3 * x + 3]), (x, y))
        return found


def crop(picture, left, top, width, height):
    return Picture(width, height, picture.region(left, top, width, height))


def drawing(text, palette):
    """A Picture from an ASCII drawing: one character a pixel, rows on lines, each character
    a colour of palette."""
    rows = [line.strip() for line in text.strip().splitlines()]
    return Picture(len(rows[0]), len(rows), bytes(v for row in rows for c in row for v in palette[c]))


# --- The layout at a scale -------------------------------------------------------------------


def device(c, scale):
    """Where the layout's coordinate c lands on a display of scale (numerator, denominator):
    round(c x scale), halves up."""
    numerator, denominator = scale
    return (2 * c * numerator + denominator) // (2 * denominator)


def picture_rect(scale=(1, 1)):
    """The picture area (left, top, width, height) on a display of the given scale."""
    left, top, width, height = PICTURE
    x, y = device(left, scale), device(top, scale)
    return (x, y, device(left + width, scale) - x, device(top + height, scale) - y)


def client_size(scale=(1, 1), size=CLIENT):
    """A client area of the layout's size at scale: round(side x scale)."""
    return tuple(device(side, scale) for side in size)


def measured_picture_rect(form):
    """The picture area (left, top, width, height) as a picture of the form's client area shows
    it: where its middle row and column leave the form's colour."""
    row = [x for x in range(form.width) if form.at(x, form.height // 2) != BTN_FACE]
    column = [y for y in range(form.height) if form.at(form.width // 2, y) != BTN_FACE]
    if not row or not column:
        raise AssertionError("no picture area across the middle of the form")
    return (row[0], column[0], row[-1] + 1 - row[0], column[-1] + 1 - column[0])


def picture_area(picture, scale=(1, 1)):
    return picture.region(*picture_rect(scale))


def check_layout(picture, require_every_colour, scale=(1, 1)):
    """The form's colour around the picture area, and in the picture area only white and the
    figures' colours."""
    left, top, width, height = area = picture_rect(scale)
    outside = {}
    for band in (
        (0, 0, picture.width, top),
        (0, top, left, picture.height - top),
        (left + width, top, picture.width - left - width, picture.height - top),
        (left, top + height, width, picture.height - top - height),
    ):
        if band[2] > 0 and band[3] > 0:
            outside.update(picture.colours(*band))
    for colour, (x, y) in outside.items():
        if colour != BTN_FACE:
            raise AssertionError(f"pixel ({x}, {y}) outside the picture area is {colour}")
    inside = picture.colours(*area)
    for colour, (x, y) in inside.items():
        if colour != WHITE and colour not in FIGURE_COLOURS:
            raise AssertionError(f"pixel ({x}, {y}) in the picture area is {colour}")
    if WHITE not in inside:
        raise AssertionError("the picture area has no white")
    shown = [name for colour, name in FIGURE_COLOURS.items() if colour in inside]
    if not shown or (require_every_colour and len(shown) < len(FIGURE_COLOURS)):
        raise AssertionError(f"the picture area shows figures in {shown or 'no colour'}")
    return True


def one_pixel_a_block(picture, scale):
    """The picture with each scale x scale block taken as one pixel; AssertionError naming the
    first block that is not of one colour."""
    width, height = picture.width // scale, picture.height // scale
    rgb = bytearray()
    for y in range(height):
        top = 3 * picture.width * y * scale
        row = picture.rgb[top : top + 3 * picture.width]
        for dy in range(1, scale):
            other = top + 3 * picture.width * dy
            if picture.rgb[other : other + 3 * picture.width] != row:
                raise AssertionError(f"row {y * scale + dy} differs from row {y * scale}")
        for x in range(width):
            pixel = row[3 * x * scale : 3 * x * scale + 3]
            if row[3 * x * scale : 3 * (x + 1) * scale] != pixel * scale:
                raise AssertionError(f"the block at ({x * scale}, {y * scale}) is not one colour")
            rgb += pixel
    return Picture(width, height, bytes(rgb))


def drawn_at_full_resolution(picture, scale):
    """True when the picture is not the layout blown up into scale x scale blocks; else an
    AssertionError."""
    try:
        one_pixel_a_block(picture, scale)
    except AssertionError:
        return True
    raise AssertionError(f"every {scale} x {scale} block is one colour: the layout was blown up, "
                         "not drawn at the display's resolution")


def only(picture, colour):
    """The picture with every pixel of another colour made white."""
    pixel, white = bytes(colour), bytes(WHITE)
    rgb = b"".join(pixel if picture.rgb[i : i + 3] == pixel else white
                   for i in range(0, len(picture.rgb), 3))
    return Picture(picture.width, picture.height, rgb)


def still_pixels(pictures, scale=(1, 1)):
    """The places of the picture area that show the same figure colour in every picture. Taken
    far enough apart in ticks (figures.STILL_TICKS), none of a figure's pixels stays where it
    was: what does is left behind (a trail, or a picture of another scale)."""
    left, top, width, height = picture_rect(scale)
    first, rest = pictures[0], pictures[1:]
    if any((p.width, p.height) != (first.width, first.height) for p in rest):
        raise AssertionError("the window changed its size between the pictures")
    colours = {bytes(c) for c in FIGURE_COLOURS}
    found = []
    for y in range(top, top + height):
        rows = [p.rgb[3 * (y * p.width + left) : 3 * (y * p.width + left + width)] for p in pictures]
        for x in range(width):
            pixel = rows[0][3 * x : 3 * x + 3]
            if pixel in colours and all(row[3 * x : 3 * x + 3] == pixel for row in rows[1:]):
                found.append((left + x, y))
    return found


def outline_widths(picture, scale=(1, 1), colour=GREEN):
    """How often each width of the figures' outlines in one colour shows in the picture area:
    the runs of that colour across (the upright sides) and down (the level ones), with white
    at both ends."""
    left, top, width, height = picture_rect(scale)
    widths = collections.Counter()

    def runs(pixels):
        run, before = 0, None
        for pixel in pixels:
            if pixel == colour:
                run += 1
                continue
            if run and before == WHITE and pixel == WHITE:
                widths[run] += 1
            run, before = 0, pixel

    for y in range(top, top + height):
        runs(picture.at(x, y) for x in range(left, left + width))
    for x in range(left, left + width):
        runs(picture.at(x, y) for y in range(top, top + height))
    return widths


def pen_width(picture, scale=(1, 1), colour=GREEN):
    """The width that the outlines of that colour have most often."""
    widths = outline_widths(picture, scale, colour)
    if not widths:
        raise AssertionError("no outline on the picture area")
    return widths.most_common(1)[0][0]


# --- Finding the form on a screen ------------------------------------------------------------


def find_form(picture, size=CLIENT):
    """The top-left corner of the form in a screenshot of a whole desktop, or None.

    The form's margins around the picture area are all BTN_FACE, and the picture area holds
    none: look for a row where a run of BTN_FACE ends at the picture area's left edge and
    starts again just past its right edge, then check the whole frame."""
    left, top, width, _ = PICTURE
    face = bytes(BTN_FACE)
    stride = 3 * picture.width
    rgb = picture.rgb
    for y in range(top, picture.height - (size[1] - top) + 1):
        row = rgb[y * stride : (y + 1) * stride]
        start = 0
        while True:
            i = row.find(face * left, start)
            if i < 0:
                break
            start = i + 3
            if i % 3:
                continue
            x = i // 3 + left  # candidate left edge of the picture area
            if x + width >= picture.width or row[3 * x : 3 * x + 3] == face:
                continue
            if row[3 * (x + width) : 3 * (x + width) + 3] != face:
                continue
            inside = row[3 * x : 3 * (x + width)]
            if any(inside[j : j + 3] == face for j in range(0, len(inside), 3)):
                continue
            fx, fy = x - left, y - top
            if fx + size[0] > picture.width or fy < 0:
                continue
            try:
                check_layout(crop(picture, fx, fy, *size), require_every_colour=False)
            except AssertionError:
                continue
            return fx, fy
    return None


def box_of(picture, colour):
    """(left, top, right, bottom) around the pixels of one colour, or None."""
    pixel, stride = bytes(colour), 3 * picture.width
    left = top = right = bottom = None
    for y in range(picture.height):
        row = picture.rgb[y * stride : (y + 1) * stride]
        first = row.find(pixel)
        while first % 3 and first >= 0:
            first = row.find(pixel, first + 1)
        if first < 0:
            continue
        last = row.rfind(pixel)
        while last % 3:
            last = row.rfind(pixel, 0, last + 2)
        top = y if top is None else top
        bottom = y + 1
        left = first // 3 if left is None else min(left, first // 3)
        right = last // 3 + 1 if right is None else max(right, last // 3 + 1)
    return None if top is None else (left, top, right, bottom)


# --- Screenshot files ------------------------------------------------------------------------


def read_png(path):
    """An 8-bit RGB or RGBA PNG, as a Picture (alpha dropped)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise AssertionError(f"unexpected PNG: depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    prior = bytearray(stride)
    rgb = bytearray()
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prior))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prior[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prior[i]
                c = prior[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise AssertionError(f"unknown PNG filter {kind}")
        prior = line
        if bpp == 3:
            rgb += line
        else:
            out = bytearray(3 * width)
            out[0::3], out[1::3], out[2::3] = line[0::4], line[1::4], line[2::4]
            rgb += out
    return Picture(width, height, bytes(rgb))


def read_ppm(data):
    """A binary PPM (P6, 8 bits), as a Picture."""
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise AssertionError(f"not a PPM: {data[:20]!r}")
    width, height = int(match.group(1)), int(match.group(2))
    rgb = data[match.end() : match.end() + 3 * width * height]
    if len(rgb) != 3 * width * height:
        raise AssertionError("a short PPM")
    return Picture(width, height, rgb)
