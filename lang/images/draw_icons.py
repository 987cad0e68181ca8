#!/usr/bin/env python3
"""Draws the language libraries' icons as pixel-art files (32 x 32, 16 colours).

Run it from anywhere; it rewrites the .txt files beside itself. The pictures of the list
icons stay within the top 15 rows so that they fit one row of the message list."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    '.': 'transparent',
    'k': '000000', 'w': 'FFFFFF', 'g': '808080', 'l': 'C0C0C0',
    'b': '0000FF', 'n': '000080', 'r': 'FF0000', 'm': '800000',
    'y': 'FFFF00', 'o': '808000', 'c': '00FFFF', 't': '008080',
}


class Canvas:
    def __init__(self, w, h, fill='.'):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive, filled
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c); self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c); self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def blit(self, rows, x0, y0, colour):
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == '#':
                    self.set(x0 + dx, y0 + dy, colour)

    def save(self, name, comment):
        used = sorted({c for row in self.px for c in row})
        with open(os.path.join(HERE, name), 'w') as f:
            f.write(f'# {comment}\n# Drawn by draw_icons.py; edit that script, not this file.\n')
            f.write('palette\n')
            for key in used:
                f.write(f'{key} {PALETTE[key]}\n')
            f.write('pixels\n')
            for row in self.px:
                f.write(''.join(row) + '\n')


# 3 x 5 capitals for the wordmark.
FONT = {
    'T': ['###', '.#.', '.#.', '.#.', '.#.'],
    'A': ['.#.', '#.#', '###', '#.#', '#.#'],
    'V': ['#.#', '#.#', '#.#', '#.#', '.#.'],
    'E': ['###', '#..', '##.', '#..', '###'],
    'N': ['#.#', '###', '###', '#.#', '#.#'],
}


def tray(c, x, y):
    """A letter tray: a grey tray with a white letter lying in it."""
    c.rect(x + 2, y, x + 13, y + 3, 'w')
    c.frame(x + 2, y, x + 13, y + 3, 'k')
    c.line(x + 3, y + 1, x + 7, y + 2, 'g')
    c.line(x + 12, y + 1, x + 8, y + 2, 'g')
    c.rect(x, y + 4, x + 15, y + 8, 'l')
    c.frame(x, y + 4, x + 15, y + 8, 'k')
    c.line(x + 1, y + 8, x + 14, y + 8, 'g')


def light():
    c = Canvas(32, 32, 'w')
    x = 3
    for ch in 'TAVEN':
        c.blit(FONT[ch], x, 3, 'b')
        x += 5
    c.line(2, 10, 29, 10, 'n')
    tray(c, 8, 15)
    # the red cross over the tray
    c.line(20, 13, 28, 21, 'r'); c.line(21, 13, 29, 21, 'r')
    c.line(28, 13, 20, 21, 'r'); c.line(29, 13, 21, 21, 'r')
    c.frame(0, 0, 31, 31, 'n')
    return c


def letter_box(c):
    c.rect(2, 2, 17, 12, 'b')
    c.frame(2, 2, 17, 12, 'k')
    c.line(3, 3, 9, 8, 'n'); c.line(16, 3, 10, 8, 'n')


def outgoing():
    c = Canvas(32, 32)
    letter_box(c)
    c.rect(17, 6, 24, 8, 'r')
    for i in range(4):
        c.line(25 + i, 3 + i, 25 + i, 11 - i, 'r')
    return c


def incoming():
    c = Canvas(32, 32)
    letter_box(c)
    c.rect(21, 6, 28, 8, 'r')
    for i in range(4):
        c.line(20 - i, 3 + i, 20 - i, 11 - i, 'r')
    return c


def status_new():
    c = Canvas(32, 32)
    c.rect(7, 1, 10, 9, 'r')
    c.frame(7, 1, 10, 9, 'm')
    c.rect(7, 11, 10, 13, 'r')
    c.frame(7, 11, 10, 13, 'm')
    return c


def status_read():
    c = Canvas(32, 32)
    # two open pages
    c.rect(1, 3, 8, 12, 'y'); c.rect(10, 3, 17, 12, 'y')
    c.frame(1, 3, 8, 12, 'o'); c.frame(10, 3, 17, 12, 'o')
    c.line(9, 3, 9, 13, 'k')
    for y in (5, 7, 9):
        c.line(3, y, 7, y, 'o'); c.line(11, y, 15, y, 'o')
    c.line(1, 13, 17, 13, 'k')
    return c


def status_sent():
    c = Canvas(32, 32)
    tray(c, 1, 3)
    return c


if __name__ == '__main__':
    light().save('light.txt', 'LIGHT: the product wordmark above a letter tray with a red cross')
    outgoing().save('outgoing.txt', '5100: a message leaving')
    incoming().save('incoming.txt', '5101: a message arriving')
    status_new().save('status_new.txt', '5102: new')
    status_read().save('status_read.txt', '5103: read')
    status_sent().save('status_sent.txt', '5104: sent, not yet read')
