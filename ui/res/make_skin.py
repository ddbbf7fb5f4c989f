#!/usr/bin/env python3
"""Paints the main window skin, the application icon and the hand cursor.

Run from the repository root:

    python3 ui/res/make_skin.py [--preview FILE.png]

Every picture is painted by code (the cursor from the pixel map further
down), so a run always produces the same bytes; the generated files are
committed next to this script.  Shapes are drawn at SS times the final size and box-filtered down;
labels are rendered at 1x so FreeType hinting keeps them crisp.

The background (bmp_154) is painted first.  Every "normal" button bitmap is a
crop of it, and every "hover" bitmap is the same crop with the labels painted
yellow instead of white, so swapping bitmaps never shifts a single other pixel.
"""

import argparse
import math
import os
import sys

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:
    # pyenv/venv interpreters usually lack Pillow; Debian's python3-pil sits
    # with the system interpreter, so retry there once before giving up.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath(
        "/usr/bin/python3"
    ):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    sys.exit("make_skin.py needs Pillow (Debian package python3-pil)")

OUT_DIR = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

W, H = 480, 320
SS = 4
# Device pixels per logical pixel of the pass being painted: 1, then 2 for
# high-density screens (files named like bmp_154@2x.bmp).  Every coordinate in
# this script is logical; the painters multiply by S where they touch pixels.
S = 1
BACKGROUND_ID = 154
ICON_ID = 128
CURSOR_ID = 155

# The queue list widget sits on top of the skin here (right/bottom exclusive).
QUEUE = (90, 61, 425, 256)

# name, rectangle (left, top, right, bottom; right/bottom exclusive),
# normal bitmap id, hover bitmap id, shape, label
BUTTONS = [
    ("new", (15, 26, 66, 76), 137, 138, "round", "New"),
    ("open", (8, 137, 58, 187), 139, 140, "round", "Open"),
    ("rip", (20, 241, 71, 291), 146, 147, "round", "Rip"),
    ("help", (420, 12, 471, 62), 135, 136, "round", "Help"),
    ("quit", (422, 258, 471, 308), 141, 142, "round", "Quit"),
    ("web", (300, 10, 412, 30), 148, 149, "link", "velmora.example.org"),
    ("plus", (100, 273, 139, 302), 130, 131, "plus", None),
    ("minus", (150, 273, 192, 301), 129, 150, "minus", None),
]

LABEL_REST = (255, 255, 255)
LABEL_HOVER = (255, 212, 64)

if hasattr(Image, "Resampling"):
    BOX, BICUBIC, NEAREST = Image.Resampling.BOX, Image.Resampling.BICUBIC, Image.Resampling.NEAREST
else:  # Pillow < 9.1
    BOX, BICUBIC, NEAREST = Image.BOX, Image.BICUBIC, Image.NEAREST


def font(name, size):
    path = os.path.join(FONT_DIR, name + ".ttf")
    if not os.path.exists(path):
        sys.exit(f"missing font {path} (Debian package fonts-dejavu-core / fonts-dejavu-extra)")
    return ImageFont.truetype(path, size)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


class Noise:
    """xorshift32: Python's own RNG is not promised to stay put across releases."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 0xFFFFFFFF  # 0..1


# ---------------------------------------------------------------------------
# Supersampled painting helpers.  A Canvas is an RGBA layer at `scale` times
# the logical size; coordinates passed in are logical (fractional allowed).


class Canvas:
    def __init__(self, w, h, scale):
        # At 2x the output pixels are already twice as fine: half the
        # supersampling gives the same quality at a quarter of the work.
        self.w, self.h = w, h
        self.k = scale if S == 1 else max(scale // 2, 1) * S
        self.img = Image.new("RGBA", (w * self.k, h * self.k), (0, 0, 0, 0))

    def box(self, l, t, r, b):
        k = self.k
        return [round(l * k), round(t * k), round(r * k) - 1, round(b * k) - 1]

    def mask(self):
        return Image.new("L", self.img.size, 0)

    def ellipse_mask(self, cx, cy, rx, ry=None):
        ry = rx if ry is None else ry
        m = self.mask()
        ImageDraw.Draw(m).ellipse(self.box(cx - rx, cy - ry, cx + rx, cy + ry), fill=255)
        return m

    def rrect_mask(self, l, t, r, b, radius):
        m = self.mask()
        ImageDraw.Draw(m).rounded_rectangle(self.box(l, t, r, b), radius=round(radius * self.k), fill=255)
        return m

    def blur(self, m, radius):
        return m.filter(ImageFilter.GaussianBlur(radius * self.k))

    def vgradient(self, y0, y1, stops):
        """Full-layer RGBA image graded top to bottom between logical rows y0..y1.

        stops: list of (position 0..1, RGBA colour)."""
        h = self.img.size[1]
        col = Image.new("RGBA", (1, h))
        px = col.load()
        for y in range(h):
            t = ((y + 0.5) / self.k - y0) / max(y1 - y0, 1e-6)
            t = min(max(t, 0.0), 1.0)
            for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
                if t <= p1:
                    px[0, y] = lerp(c0, c1, 0 if p1 == p0 else (t - p0) / (p1 - p0))
                    break
        return col.resize(self.img.size, NEAREST)

    def fill(self, m, paint, opacity=1.0):
        """Composites `paint` (an RGBA colour or a full-layer image) through mask m."""
        if isinstance(paint, tuple):
            src = Image.new("RGBA", self.img.size, paint[:3] + (255,))
            alpha = paint[3] if len(paint) == 4 else 255
            a = m.point(lambda v: v * alpha * opacity / 255)
        else:
            src = paint.copy()
            a = ImageChops.multiply(src.getchannel("A"), m)
            if opacity != 1.0:
                a = a.point(lambda v: v * opacity)
        src.putalpha(a)
        self.img.alpha_composite(src)

    def reduce(self):
        """Box-filters down to logical size, averaging in premultiplied alpha."""
        small = self.img.convert("RGBa").resize((self.w * S, self.h * S), BOX)
        return small.convert("RGBA")


# ---------------------------------------------------------------------------
# Main window skin


def paint_backdrop():
    """Midnight slate gradient, horizontal brushing, top light and vignette (1x)."""
    top, bottom = (33, 46, 72), (11, 16, 29)
    rnd = Noise(0x5EED1E)
    wd, hd = W * S, H * S
    # Long horizontal streaks: coarse noise stretched along x; plus a little grain.
    streak = Image.new("L", (wd // 12, hd))
    streak.putdata([int(rnd.next() * 255) for _ in range(streak.size[0] * hd)])
    streak = list(streak.resize((wd, hd), BICUBIC).getdata())
    grain = [rnd.next() for _ in range(wd * hd)]
    row_jitter = [rnd.next() - 0.5 for _ in range(hd)]

    out = []
    for yd in range(hd):
        y = yd / S
        base = lerp(top, bottom, (y / (H - 1)) ** 1.1)
        for xd in range(wd):
            x = xd / S
            # elliptical distance from centre: 0 in the middle, ~1.4 in corners
            dx, dy = (x - W / 2) / (W / 2), (y - H * 0.45) / (H / 2)
            vign = 1.0 - 0.24 * min(dx * dx * 0.8 + dy * dy, 2.0)
            # soft cold light falling from above the title
            lx, ly = (x - 180) / 260, (y + 60) / 200
            glow = max(0.0, 1.0 - (lx * lx + ly * ly)) ** 2
            i = yd * wd + xd
            n = (streak[i] / 255 - 0.5) * 5.0 + (grain[i] - 0.5) * 2.0 + row_jitter[yd] * 2.0
            r = base[0] * vign + glow * 14 + n
            g = base[1] * vign + glow * 22 + n
            b = base[2] * vign + glow * 36 + n * 1.3
            out.append(tuple(max(0, min(255, round(v))) for v in (r, g, b)))
    img = Image.new("RGB", (wd, hd))
    img.putdata(out)
    return img


def engraved_line(cv, xy, width=1.0):
    """A groove cut into the plate: dark line with a faint highlight one pixel below."""
    d = ImageDraw.Draw
    k = cv.k
    pts = [(x * k, y * k) for x, y in xy]
    lo = cv.mask()
    d(lo).line([(x, y + k) for x, y in pts], fill=255, width=round(width * k), joint="curve")
    cv.fill(lo, (120, 150, 200, 40))
    hi = cv.mask()
    d(hi).line(pts, fill=255, width=round(width * k), joint="curve")
    cv.fill(hi, (0, 0, 0, 150))


def paint_round_button(cv, rect):
    l, t, r, b = rect
    cx, cy = (l + r) / 2, (t + b) / 2
    rad = min(r - l, b - t) / 2 - 2.0
    top_y, bot_y = cy - rad, cy + rad

    cv.fill(cv.blur(cv.ellipse_mask(cx, cy + 1.4, rad + 0.4), 1.3), (0, 0, 0, 190))
    cv.fill(cv.ellipse_mask(cx, cy, rad + 0.6), (4, 8, 16, 230))
    # brushed-steel rim, lit from above
    cv.fill(
        cv.ellipse_mask(cx, cy, rad),
        cv.vgradient(top_y, bot_y, [(0, (226, 234, 248, 255)), (0.5, (128, 144, 172, 255)), (1, (60, 74, 102, 255))]),
    )
    cv.fill(cv.ellipse_mask(cx, cy, rad - 1.9), (6, 12, 26, 255))
    face = cv.ellipse_mask(cx, cy, rad - 2.6)
    cv.fill(
        face,
        cv.vgradient(top_y, bot_y, [(0, (84, 146, 226, 255)), (0.55, (30, 74, 150, 255)), (1, (14, 38, 86, 255))]),
    )
    # light bouncing up inside the glass
    bounce = ImageChops.multiply(cv.blur(cv.ellipse_mask(cx, cy + rad * 0.62, rad * 0.62, rad * 0.34), 2.5), face)
    cv.fill(bounce, (110, 190, 255, 150))
    # gloss cap
    gloss = ImageChops.multiply(
        cv.ellipse_mask(cx, cy - rad * 0.42, rad * 0.74, rad * 0.50), cv.ellipse_mask(cx, cy, rad - 3.4)
    )
    cv.fill(gloss, cv.vgradient(top_y + 3, cy + 2, [(0, (255, 255, 255, 150)), (1, (255, 255, 255, 8))]))


def paint_pill_button(cv, rect):
    l, t, r, b = rect
    l, t, r, b = l + 1.5, t + 1.0, r - 1.5, b - 2.0
    radius = 6.5
    cv.fill(cv.blur(cv.rrect_mask(l, t + 1.4, r, b + 1.2, radius), 1.1), (0, 0, 0, 180))
    cv.fill(cv.rrect_mask(l - 0.6, t - 0.6, r + 0.6, b + 0.6, radius + 0.6), (4, 8, 16, 230))
    cv.fill(
        cv.rrect_mask(l, t, r, b, radius),
        cv.vgradient(t, b, [(0, (214, 224, 242, 255)), (0.5, (120, 136, 166, 255)), (1, (56, 70, 98, 255))]),
    )
    cv.fill(cv.rrect_mask(l + 1.5, t + 1.5, r - 1.5, b - 1.5, radius - 1.5), (6, 12, 26, 255))
    face = cv.rrect_mask(l + 2.1, t + 2.1, r - 2.1, b - 2.1, radius - 2.1)
    cv.fill(face, cv.vgradient(t, b, [(0, (78, 138, 218, 255)), (0.55, (28, 70, 142, 255)), (1, (14, 38, 86, 255))]))
    bounce = ImageChops.multiply(cv.blur(cv.rrect_mask(l + 5, b - 7, r - 5, b - 1, 3), 1.8), face)
    cv.fill(bounce, (110, 190, 255, 120))
    gloss = ImageChops.multiply(cv.rrect_mask(l + 3, t + 2.6, r - 3, (t + b) / 2, 4), face)
    cv.fill(gloss, cv.vgradient(t + 2, (t + b) / 2, [(0, (255, 255, 255, 130)), (1, (255, 255, 255, 10))]))


def paint_sunken_panel(cv, l, t, r, b, radius, fill, lip=1.0):
    """A plate recessed into the surface: shadowed top edge, lit bottom lip."""
    cv.fill(cv.rrect_mask(l, t, r, b + lip, radius), (150, 180, 230, 46))
    cv.fill(cv.rrect_mask(l, t, r, b, radius), (0, 0, 0, 200))
    inner = cv.rrect_mask(l + 1, t + 1, r - 1, b - 1, radius - 1)
    cv.fill(inner, fill)
    # inner shadow hanging from the top edge
    shade = ImageChops.subtract(inner, cv.blur(cv.rrect_mask(l + 1, t + 3.5, r - 1, b + 4, radius), 1.6))
    cv.fill(shade, (0, 0, 0, 120))


def paint_window_edge(cv):
    k = cv.k
    d = ImageDraw.Draw
    m = cv.mask()
    d(m).rectangle([0, 0, W * k - 1, H * k - 1], outline=255, width=k)
    cv.fill(m, (2, 4, 9, 255))
    top = cv.mask()
    d(top).line([(k, k + k // 2), (W * k - k, k + k // 2)], fill=255, width=k)
    d(top).line([(k + k // 2, k), (k + k // 2, H * k - k)], fill=255, width=k)
    cv.fill(top, (170, 200, 250, 44))
    bot = cv.mask()
    d(bot).line([(k, H * k - 2 * k + k // 2), (W * k - k, H * k - 2 * k + k // 2)], fill=255, width=k)
    d(bot).line([(W * k - 2 * k + k // 2, k), (W * k - 2 * k + k // 2, H * k - k)], fill=255, width=k)
    cv.fill(bot, (0, 0, 0, 110))


def circle_through(p, q, s):
    (ax, ay), (bx, by), (cx, cy) = p, q, s
    d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by))
    ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d
    uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d
    return ux, uy, math.hypot(ax - ux, ay - uy)


def centre(name):
    l, t, r, b = next(bt[1] for bt in BUTTONS if bt[0] == name)
    return (l + r) / 2, (t + b) / 2


def paint_shapes():
    cv = Canvas(W, H, SS)

    # Grooves tying the button columns together; the buttons cover their ends.
    ux, uy, rad = circle_through(centre("new"), centre("open"), centre("rip"))
    a0 = math.atan2(centre("new")[1] - uy, centre("new")[0] - ux)
    a1 = math.atan2(centre("rip")[1] - uy, centre("rip")[0] - ux)
    a1 = a0 + (a1 - a0 + math.pi) % (2 * math.pi) - math.pi  # take the short way round
    steps = 64
    arc = []
    for i in range(steps + 1):
        a = a0 + (a1 - a0) * i / steps
        arc.append((ux + rad * math.cos(a), uy + rad * math.sin(a)))
    engraved_line(cv, arc, 1.5)
    engraved_line(cv, [centre("help"), centre("quit")], 1.5)
    engraved_line(cv, [(196, centre("quit")[1]), centre("quit")], 1.5)

    # Frame around the queue list.
    ql, qt, qr, qb = QUEUE
    paint_sunken_panel(cv, ql - 6, qt - 6, qr + 6, qb + 6, 7, (9, 14, 27, 255), lip=1.2)
    accent = ImageChops.subtract(cv.rrect_mask(ql - 1, qt - 1, qr + 1, qb + 1, 2), cv.rrect_mask(ql, qt, qr, qb, 1))
    cv.fill(accent, cv.vgradient(qt, qb, [(0, (70, 120, 200, 200)), (1, (40, 70, 130, 160))]))
    cv.fill(cv.rrect_mask(ql, qt, qr, qb, 1), (12, 19, 35, 255))

    # Tray holding the plus / minus pair, and the slot under the web address.
    paint_sunken_panel(cv, 95, 268, 197, 307, 8, (10, 16, 30, 220))
    wl, wt, wr, wb = next(bt[1] for bt in BUTTONS if bt[0] == "web")
    paint_sunken_panel(cv, wl + 0.5, wt + 0.5, wr - 0.5, wb - 1.5, 8, (10, 16, 30, 200), lip=1.0)

    for name, rect, _n, _h, shape, _label in BUTTONS:
        if shape == "round":
            paint_round_button(cv, rect)
        elif shape in ("plus", "minus"):
            paint_pill_button(cv, rect)

    paint_window_edge(cv)
    return cv.reduce()


def paint_title(img):
    """Product name with a cool metallic fill, and the tagline under it."""
    title_font = font("DejaVuSans-Bold", 26 * S)
    tag_font = font("DejaVuSans-Bold", 8 * S)
    x, base = 92 * S, 37 * S
    wd, hd = W * S, H * S
    m = Image.new("L", (wd, hd), 0)
    ImageDraw.Draw(m).text((x, base), "Velmora", font=title_font, fill=255, anchor="ls")
    l, t, r, b = m.getbbox()

    shadow = Image.new("RGBA", (wd, hd), (0, 0, 0, 0))
    shadow.putalpha(ImageChops.offset(m, 0, 2 * S).filter(ImageFilter.GaussianBlur(1.5 * S)).point(lambda v: v * 0.8))
    img.alpha_composite(shadow)

    grad = Image.new("RGBA", (1, hd))
    for y in range(hd):
        tt = min(max((y - t) / max(b - t, 1), 0), 1)
        grad.putpixel((0, y), lerp((246, 250, 255), (150, 178, 222), tt) + (255,))
    grad = grad.resize((wd, hd), NEAREST)
    grad.putalpha(m)
    img.alpha_composite(grad)

    # tagline, letter-spaced to the title's width
    text = "DVD CELL COPIER"
    widths = [tag_font.getlength(c) for c in text]
    gap = ((r - l) - sum(widths)) / (len(text) - 1)
    tm = Image.new("L", (wd, hd), 0)
    d = ImageDraw.Draw(tm)
    cx = float(l)
    for c, w in zip(text, widths):
        d.text((round(cx), base + 12 * S), c, font=tag_font, fill=255, anchor="ls")
        cx += w + gap
    tag = Image.new("RGBA", (wd, hd), (126, 150, 190, 255))
    tag.putalpha(tm)
    img.alpha_composite(tag)


def label_mask():
    """Alpha of every label (text and plus/minus signs), all on one 1x layer."""
    m = Image.new("L", (W * S, H * S), 0)
    d = ImageDraw.Draw(m)
    button_font = font("DejaVuSans-Bold", 11 * S)
    link_font = font("DejaVuSansCondensed-Bold", 9 * S)

    def pixels(l, t, r, b):
        """A 1x pixel rectangle (inclusive) as the device pixels it covers."""
        return [l * S, t * S, r * S + S - 1, b * S + S - 1]

    for name, (l, t, r, b), _n, _h, shape, label in BUTTONS:
        if shape == "round":
            cx, cy = (l + r) / 2 * S, (t + b) / 2 * S
            bx0, _, bx1, _ = d.textbbox((0, 0), label, font=button_font, anchor="ls")
            # centre on the capitals so descenders don't lift some labels
            cap = d.textbbox((0, 0), "H", font=button_font, anchor="ls")
            x = round(cx - (bx0 + bx1) / 2)
            y = round(cy - (cap[1] + cap[3]) / 2)
            d.text((x, y), label, font=button_font, fill=255, anchor="ls")
        elif shape == "link":
            cx, cy = (l + r) / 2 * S, ((t + b) / 2 - 0.5) * S
            bx0, _, bx1, _ = d.textbbox((0, 0), label, font=link_font, anchor="ls")
            # centre on the x-height, the descender of "p" would pull the text up
            xh = d.textbbox((0, 0), "x", font=link_font, anchor="ls")
            x = round(cx - (bx0 + bx1) / 2)
            y = round(cy - (xh[1] + xh[3]) / 2)
            d.text((x, y), label, font=link_font, fill=255, anchor="ls")
        elif shape == "plus":
            # odd sizes so the sign sits exactly on the half-pixel centre of the 39 x 29 button
            cx, cy = (l + r) // 2, (t + b) // 2 - 1
            d.rectangle(pixels(cx - 6, cy - 1, cx + 6, cy + 1), fill=255)
            d.rectangle(pixels(cx - 1, cy - 6, cx + 1, cy + 6), fill=255)
        elif shape == "minus":
            cx, cy = (l + r) // 2, (t + b) // 2 - 1
            d.rectangle(pixels(cx - 7, cy - 1, cx + 6, cy + 1), fill=255)
    return m


def coloured(mask, rgb):
    layer = Image.new("RGBA", mask.size, rgb + (255,))
    layer.putalpha(mask)
    return layer


def paint_skin():
    """Returns (rest, hover): the full window with white and with yellow labels."""
    base = paint_backdrop().convert("RGBA")
    base.alpha_composite(paint_shapes())
    paint_title(base)
    labels = label_mask()
    shadow = coloured(ImageChops.offset(labels, 0, S), (0, 0, 0))
    shadow.putalpha(shadow.getchannel("A").point(lambda v: v * 0.75))
    base.alpha_composite(shadow)
    rest, hover = base.copy(), base.copy()
    rest.alpha_composite(coloured(labels, LABEL_REST))
    hover.alpha_composite(coloured(labels, LABEL_HOVER))
    return rest.convert("RGB"), hover.convert("RGB")


def suffix():
    return "" if S == 1 else f"@{S}x"


def save_bmp(img, number):
    img.convert("RGB").save(os.path.join(OUT_DIR, f"bmp_{number}{suffix()}.bmp"), format="BMP")


# ---------------------------------------------------------------------------
# Application icon: a disc with a download arrow over its lower right.


def paint_icon(size, simple=False):
    cv = Canvas(size, size, 8 if simple else 4)
    k = cv.k
    u = size  # unit -> logical pixels
    cx, cy, rad = 0.43 * u, 0.43 * u, 0.40 * u
    if simple:
        cx, cy, rad = 0.44 * u, 0.44 * u, 0.42 * u
    edge = max(0.03 * u, 1.0)

    cv.fill(cv.blur(cv.ellipse_mask(cx + 0.02 * u, cy + 0.04 * u, rad), 0.03 * u), (0, 0, 0, 110))
    cv.fill(cv.ellipse_mask(cx, cy, rad), (10, 20, 40, 255))

    # iridescent silver face: brightness and hue swing with the angle around the hub
    side = cv.img.size[0]
    face = Image.new("RGBA", (side, side))
    px = face.load()
    fx, fy = cx * k, cy * k
    for y in range(side):
        for x in range(side):
            a = math.atan2(y + 0.5 - fy, x + 0.5 - fx)
            sheen = 0.5 + 0.5 * math.cos(2 * (a + 0.7))
            hue = math.cos(4 * a)
            r = 120 + 105 * sheen + 14 * hue
            g = 150 + 90 * sheen - 6 * hue
            b = 200 + 50 * sheen - 18 * hue
            px[x, y] = (min(255, round(r)), min(255, round(g)), min(255, round(b)), 255)
    cv.fill(cv.ellipse_mask(cx, cy, rad - edge), face)
    if not simple:
        # edge of the data area and the clamping ring
        track = ImageChops.subtract(cv.ellipse_mask(cx, cy, rad * 0.93), cv.ellipse_mask(cx, cy, rad * 0.93 - 0.008 * u))
        cv.fill(track, (60, 90, 140, 90))
    hub = cv.ellipse_mask(cx, cy, rad * 0.36)
    cv.fill(hub, (40, 64, 110, 255))
    cv.fill(cv.ellipse_mask(cx, cy, rad * 0.36 - edge * 0.7), (196, 212, 236, 255))
    hole = cv.ellipse_mask(cx, cy, rad * (0.20 if simple else 0.15))
    cv.fill(hole, (10, 20, 40, 255))
    inner_hole = cv.ellipse_mask(cx, cy, rad * (0.20 if simple else 0.15) - edge * 0.7)
    # punch the hole through to transparent
    a = ImageChops.subtract(cv.img.getchannel("A"), inner_hole)
    cv.img.putalpha(a)

    # download arrow: shaft and head, dark outline then golden fill
    ax = 0.74 * u
    if simple:
        sw, top, neck, tip, hw = 0.20 * u, 0.40 * u, 0.66 * u, 0.99 * u, 0.27 * u
    else:
        sw, top, neck, tip, hw = 0.16 * u, 0.46 * u, 0.70 * u, 0.97 * u, 0.23 * u

    def arrow(grow):
        m = cv.mask()
        d = ImageDraw.Draw(m)
        d.rounded_rectangle(
            cv.box(ax - sw / 2 - grow, top - grow, ax + sw / 2 + grow, neck + grow),
            radius=round(0.03 * u * k),
            fill=255,
        )
        g2 = grow * 1.5
        d.polygon(
            [((ax - hw - g2) * k, (neck - grow * 0.6) * k), ((ax + hw + g2) * k, (neck - grow * 0.6) * k),
             (ax * k, (tip + grow * 0.4) * k)],
            fill=255,
        )
        return m

    outline = edge * (1.4 if simple else 1.0)
    cv.fill(arrow(outline), (24, 20, 8, 255))
    cv.fill(arrow(0), cv.vgradient(top, tip, [(0, (255, 232, 120, 255)), (1, (240, 160, 10, 255))]))
    if not simple:
        hl = ImageChops.multiply(arrow(0), cv.rrect_mask(ax - sw / 2, top, ax - sw / 2 + 0.045 * u, neck, 0.02 * u))
        cv.fill(hl, (255, 255, 230, 140))
    return cv.reduce()


# ---------------------------------------------------------------------------
# Pointing hand cursor; the hot spot is the top of the index finger at (6, 0).

HAND = """
.....XXX
....XoooX
....XoooX
....XoooX
....XoooX
....XoooX
....XoooXXXX
....XoooXoooXXXX
....XoooXoooXoooXXX
....XoooXoooXoooXooX
....XoooXoooXoooXoooX
XXX.XoooooooooooooooX
XooXXoooooooooooooooX
XoooXoooooooooooooooX
.XooXoooooooooooooooX
..XoooooooooooooooooX
...XooooooooooooooooX
...XoooooooooooooooX
....XooooooooooooooX
.....XooooooooooooX
......XoooooooooooX
......XoooooooooooX
......XXXXXXXXXXXXX
"""


def paint_cursor():
    """The hand at S device pixels per logical one: each cell of the map a
    solid S x S block, so the 2x cursor is as crisp as the 1x one."""
    img = Image.new("RGBA", (32 * S, 32 * S), (0, 0, 0, 0))
    for y, row in enumerate(HAND.strip("\n").splitlines()):
        for x, c in enumerate(row):
            colour = {"X": (0, 0, 0, 255), "o": (255, 255, 255, 255)}.get(c)
            if colour:
                for dy in range(S):
                    for dx in range(S):
                        img.putpixel((x * S + dx, y * S + dy), colour)
    return img


# ---------------------------------------------------------------------------


def write_qrc(numbers):
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '<qresource prefix="/res">']
    for n in numbers:
        lines.append(f'    <file alias="bmp/{n}">bmp_{n}.bmp</file>')
    lines.append(f'    <file alias="icon/{ICON_ID}_32">icon_{ICON_ID}_32.png</file>')
    lines.append(f'    <file alias="icon/{ICON_ID}_16">icon_{ICON_ID}_16.png</file>')
    lines.append(f'    <file alias="icon/{ICON_ID}_128">velmora.png</file>')
    # The same pictures drawn at twice the pixels, for high-density screens.
    for n in numbers:
        lines.append(f'    <file alias="bmp/{n}@2x">bmp_{n}@2x.bmp</file>')
    lines.append(f'    <file alias="icon/{ICON_ID}_32@2x">icon_{ICON_ID}_32@2x.png</file>')
    lines.append(f'    <file alias="icon/{ICON_ID}_16@2x">icon_{ICON_ID}_16@2x.png</file>')
    lines.append(f'    <file alias="icon/{ICON_ID}_128@2x">velmora@2x.png</file>')
    lines.append(f'    <file alias="cursor/{CURSOR_ID}">cursor_{CURSOR_ID}.png</file>')
    lines.append(f'    <file alias="cursor/{CURSOR_ID}@2x">cursor_{CURSOR_ID}@2x.png</file>')
    lines += ["</qresource>", "</RCC>", ""]
    with open(os.path.join(OUT_DIR, "resources.qrc"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


def save_png(img, name):
    # no timestamps or text chunks, so reruns are byte-identical
    img.save(os.path.join(OUT_DIR, name), format="PNG", optimize=True)


def preview(rest, hover, path):
    """Rest look on top, every button hovered below, queue area greyed out."""
    lit = rest.copy()
    for _name, rect, _n, _h, _shape, _label in BUTTONS:
        lit.paste(hover.crop(rect), rect[:2])
    sheet = Image.new("RGB", (W, H * 2 + 8), (40, 40, 40))
    for i, img in enumerate((rest, lit)):
        img = img.copy()
        if i:
            ImageDraw.Draw(img).rectangle([QUEUE[0], QUEUE[1], QUEUE[2] - 1, QUEUE[3] - 1], fill=(128, 128, 128))
        sheet.paste(img, (0, i * (H + 8)))
    sheet.save(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--preview", metavar="PNG", help="also write a rest/hover contact sheet here")
    args = ap.parse_args()

    global S
    for S in (1, 2):
        rest, hover = paint_skin()
        save_bmp(rest, BACKGROUND_ID)
        numbers = [BACKGROUND_ID]
        for _name, rect, normal, hot, _shape, _label in BUTTONS:
            box = tuple(v * S for v in rect)
            save_bmp(rest.crop(box), normal)
            save_bmp(hover.crop(box), hot)
            numbers += [normal, hot]

        save_png(paint_icon(32), f"icon_{ICON_ID}_32{suffix()}.png")
        save_png(paint_icon(16, simple=True), f"icon_{ICON_ID}_16{suffix()}.png")
        save_png(paint_icon(128), f"velmora{suffix()}.png")
        save_png(paint_cursor(), f"cursor_{CURSOR_ID}{suffix()}.png")
        if S == 1:
            if args.preview:
                preview(rest, hover, args.preview)
    S = 1
    write_qrc(sorted(numbers))


if __name__ == "__main__":
    main()
