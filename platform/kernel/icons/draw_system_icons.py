#!/usr/bin/env python3
"""Draws the system icons (message box and default program icons) as pixel art.

Run from this folder; it rewrites the .pix files the system resource script names.
"""

GLYPHS = {
    "?": ["01110", "10001", "00001", "00010", "00100", "00100", "00000", "00100"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "00100", "01110"],
}


def blank(ch="."):
    return [[ch] * 32 for _ in range(32)]


def disc(img, cx, cy, r, ch, ring=None):
    for y in range(32):
        for x in range(32):
            d = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
            if d <= r * r:
                img[y][x] = ring if ring and d > (r - 1.5) ** 2 else ch


def glyph(img, g, x0, y0, scale, ch):
    for j, row in enumerate(GLYPHS[g]):
        for i, bit in enumerate(row):
            if bit == "1":
                for dy in range(scale):
                    for dx in range(scale):
                        img[y0 + j * scale + dy][x0 + i * scale + dx] = ch


def write(name, palette, img):
    with open(name, "w") as f:
        f.write("# System icon, drawn by draw_system_icons.py\npalette\n")
        for key, colour in palette:
            f.write(f"  {key} {colour}\n")
        f.write("pixels\n")
        for row in img:
            f.write("".join(row) + "\n")


PALETTE = [(".", "transparent"), ("k", "000000"), ("w", "FFFFFF"), ("r", "FF0000"),
           ("b", "0000FF"), ("n", "000080"), ("y", "FFFF00"), ("g", "808080")]

# Application: a window with a title bar.
img = blank()
for y in range(4, 28):
    for x in range(3, 29):
        edge = y in (4, 27) or x in (3, 28)
        img[y][x] = "k" if edge else ("n" if y < 9 else "w")
write("application.pix", PALETTE, img)

# Hand (stop): a red disc with a white cross.
img = blank()
disc(img, 16, 16, 15, "r", "k")
for i in range(-6, 7):
    for t in (-1, 0, 1):
        img[16 + i][16 + i + t] = "w"
        img[16 + i][15 - i + t] = "w"
write("hand.pix", PALETTE, img)

# Question: a white disc with a blue question mark.
img = blank()
disc(img, 16, 16, 15, "w", "k")
glyph(img, "?", 11, 8, 2, "b")
write("question.pix", PALETTE, img)

# Exclamation: a yellow triangle with a black exclamation mark.
img = blank()
for y in range(3, 30):
    half = (y - 3) * 14 // 26
    for x in range(16 - half - 1, 16 + half + 1):
        edge = y == 29 or x in (16 - half - 1, 16 + half)
        img[y][x] = "k" if edge else "y"
glyph(img, "!", 11, 11, 2, "k")
write("exclamation.pix", PALETTE, img)

# Asterisk (information): a white disc with a blue letter i.
img = blank()
disc(img, 16, 16, 15, "w", "k")
glyph(img, "i", 11, 8, 2, "b")
write("asterisk.pix", PALETTE, img)
