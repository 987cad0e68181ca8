#!/usr/bin/env python3
"""Draws the program's own bitmaps as pixel-art files: the toolbar strip (144 x 15, nine
pictures of 16 x 15) and the about-box logo (192 x 75), both in 16 colours.

The toolbar pictures use black, dark grey, light grey and white where they should follow
the system's button colours; the toolbar maps exactly those four when it loads the strip."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'lang', 'images'))
from draw_icons import Canvas, FONT, PALETTE  # noqa: E402


def save(canvas, name, comment):
    used = sorted({c for row in canvas.px for c in row})
    with open(os.path.join(HERE, 'images', name), 'w') as f:
        f.write(f'# {comment}\n# Drawn by draw_bitmaps.py; edit that script, not this file.\n')
        f.write('palette\n')
        for key in used:
            f.write(f'{key} {PALETTE[key]}\n')
        f.write('pixels\n')
        for row in canvas.px:
            f.write(''.join(row) + '\n')


def door(c, x):  # retrieve: an arrow leaving a door
    c.rect(x + 1, 1, x + 7, 13, 'g'); c.frame(x + 1, 1, x + 7, 13, 'k')
    c.rect(x + 2, 2, x + 6, 12, 'w'); c.set(x + 5, 7, 'k')
    c.rect(x + 8, 6, x + 12, 8, 'r')
    for i in range(3):
        c.line(x + 13 + i, 4 + i, x + 13 + i, 10 - i, 'r')


def book(c, x):  # view: an open book
    c.rect(x + 1, 3, x + 7, 11, 'w'); c.rect(x + 8, 3, x + 14, 11, 'w')
    c.frame(x + 1, 3, x + 7, 11, 'k'); c.frame(x + 8, 3, x + 14, 11, 'k')
    for y in (5, 7, 9):
        c.line(x + 2, y, x + 6, y, 'g'); c.line(x + 9, y, x + 13, y, 'g')
    c.line(x + 1, 12, x + 14, 12, 'k')


def tray(c, x):  # compose: a letter tray
    c.rect(x + 3, 2, x + 12, 6, 'w'); c.frame(x + 3, 2, x + 12, 6, 'k')
    c.line(x + 4, 3, x + 7, 5, 'g'); c.line(x + 11, 3, x + 8, 5, 'g')
    c.rect(x + 1, 7, x + 14, 12, 'g'); c.frame(x + 1, 7, x + 14, 12, 'k')
    c.line(x + 2, 8, x + 13, 8, 'w')


def phone(c, x):  # phonebook: a telephone
    c.rect(x + 2, 2, x + 13, 4, 'k')
    c.rect(x + 2, 5, x + 4, 6, 'k'); c.rect(x + 11, 5, x + 13, 6, 'k')
    c.rect(x + 4, 7, x + 11, 12, 'g'); c.frame(x + 4, 7, x + 11, 12, 'k')
    c.rect(x + 6, 8, x + 9, 10, 'w'); c.line(x + 3, 13, x + 12, 13, 'k')


def bin_(c, x):  # delete: a waste bin
    c.line(x + 3, 2, x + 12, 2, 'k'); c.rect(x + 6, 1, x + 9, 1, 'k')
    c.rect(x + 4, 3, x + 11, 13, 'w'); c.frame(x + 4, 3, x + 11, 13, 'k')
    for xx in (6, 8, 10):
        c.line(x + xx - 0, 5, x + xx, 11, 'g')


def face(c, x):  # address book: a smiling face
    c.rect(x + 4, 1, x + 11, 13, 'y'); c.rect(x + 2, 3, x + 13, 11, 'y')
    for px, py in [(4, 1), (11, 1), (2, 3), (13, 3), (2, 11), (13, 11), (4, 13), (11, 13)]:
        c.set(x + px, py, 'k')
    c.line(x + 5, 0, x + 10, 0, 'k'); c.line(x + 5, 14, x + 10, 14, 'k')
    c.line(x + 1, 5, x + 1, 9, 'k'); c.line(x + 14, 5, x + 14, 9, 'k')
    c.set(x + 3, 2, 'k'); c.set(x + 12, 2, 'k'); c.set(x + 3, 12, 'k'); c.set(x + 12, 12, 'k')
    c.rect(x + 5, 5, x + 6, 6, 'k'); c.rect(x + 9, 5, x + 10, 6, 'k')
    c.line(x + 5, 10, x + 10, 10, 'k'); c.set(x + 4, 9, 'k'); c.set(x + 11, 9, 'k')


def pages(c, x):  # a stack of pages
    for i, off in enumerate((4, 2, 0)):
        c.rect(x + 2 + off, 1 + off, x + 10 + off, 11 + off, 'w')
        c.frame(x + 2 + off, 1 + off, x + 10 + off, 11 + off, 'k')
    for y in (6, 8, 10):
        c.line(x + 4, y, x + 8, y, 'g')


def printer(c, x):  # a printer
    c.rect(x + 4, 1, x + 11, 5, 'w'); c.frame(x + 4, 1, x + 11, 5, 'k')
    c.rect(x + 1, 6, x + 14, 11, 'l'); c.frame(x + 1, 6, x + 14, 11, 'k')
    c.line(x + 2, 10, x + 13, 10, 'g'); c.set(x + 12, 8, 'r')
    c.rect(x + 4, 11, x + 11, 13, 'w'); c.frame(x + 4, 11, x + 11, 13, 'k')


def question(c, x):  # help: a question mark
    rows = ['.####.', '##..##', '....##', '...##.', '..##..', '..##..', '......', '..##..', '..##..']
    c.blit(rows, x + 5, 3, 'n')


def toolbar():
    c = Canvas(144, 15, 'l')
    for i, draw in enumerate([door, book, tray, phone, bin_, face, pages, printer, question]):
        draw(c, 16 * i)
    return c


def logo():
    c = Canvas(192, 75, 'w')
    c.rect(0, 0, 191, 74, 'n')
    c.rect(3, 3, 188, 71, 'w')
    x = 14
    for ch in 'TAVEN':
        rows = FONT[ch]
        big = [''.join(p * 6 for p in row) for row in rows for _ in range(6)]
        c.blit(big, x, 10, 'b')
        x += 24
    # a letter flying out of a tray on the right
    c.rect(138, 40, 178, 60, 'l'); c.frame(138, 40, 178, 60, 'k')
    c.line(139, 59, 177, 59, 'g')
    c.rect(146, 18, 170, 36, 'w'); c.frame(146, 18, 170, 36, 'k')
    c.line(147, 19, 158, 28, 'n'); c.line(169, 19, 158, 28, 'n')
    c.line(14, 50, 124, 50, 'r'); c.line(14, 51, 124, 51, 'r')
    c.blit(['#...#.###.#...###.#####', '#...#.#...#...#...#....', '#.#.#.###.#...###.###..',
            '##.##.#...#...#...#....', '#...#.###.###.###.#####'], 14, 58, 'n')
    return c


if __name__ == '__main__':
    save(toolbar(), 'toolbar.txt', '5000: the toolbar strip')
    save(logo(), 'about_logo.txt', '5005: the about-box logo')
