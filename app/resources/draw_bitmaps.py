#!/usr/bin/env python3
"""Draws the program's own bitmaps as pixel-art files: the toolbar strip (144 x 15, nine
pictures of 16 x 15) and the about-box logo (192 x 75), both in 16 colours.

The toolbar pictures use black, dark grey, light grey and white where they should follow
the system's button colours; the toolbar maps exactly those four when it loads the strip,
so every picture stands on light grey (the button face) and shades with dark grey and white."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'lang', 'images'))
from draw_icons import Canvas, TRAY  # noqa: E402


def save(canvas, name, comment):
    canvas.save_as(os.path.join(HERE, 'images', name), comment, 'draw_bitmaps.py')


# Each picture is 16 x 15; '.' is the button face (light grey).
DOOR = [  # retrieve: an arrow leaving an open door
    '................',
    '.kkkkkkkk.......',
    '.kgwwwwwk.......',
    '.kgwggggk.......',
    '.kgwgwwgk.......',
    '.kgwgwwgk...r...',
    '.kgwggggk...rr..',
    '.kgwwwkwkrrrrrr.',
    '.kgwwwwwkrrrrrrr',
    '.kgwggggkrrrrrr.',
    '.kgwgwwgk...rr..',
    '.kgwgwwgk...r...',
    '.kgwggggk.......',
    '.kgwwwwwk.......',
    'kkkkkkkkkk......',
]

BOOK = [  # view: an open book
    '................',
    '................',
    '..kkkk....kkkk..',
    '.kwwwwkk.kwwwwk.',
    '.kwggwwwkwwggwk.',
    '.kwwwwwwkwwwwwk.',
    '.kwggggwkwgggwk.',
    '.kwwwwwwkwwwwwk.',
    '.kwggggwkwgggwk.',
    '.kwwwwwwkwwwwwk.',
    '.kwggggwkwgggwk.',
    '.kwwwwwwkwwwwwk.',
    '.kkkkwwwkwwkkkk.',
    '.....kkkkkk.....',
    '................',
]

TRAY_PICTURE = ['................', '................', '................'] + TRAY + \
    ['................', '................']

PHONE = [  # phonebook: a desk telephone
    '................',
    '................',
    '..kkkkkkkkkkkk..',
    '.kggggggggggggk.',
    '.kgkkkkkkkkkkgk.',
    '.kkk..kkkk..kkk.',
    '.....kwwwwk.....',
    '....kwwwwwwk....',
    '...kwwkwwkwwk...',
    '..kwwwwwwwwwwk..',
    '..kwwkwggwkwwk..',
    '..kwwwwwwwwwwk..',
    '..kggggggggggk..',
    '..kkkkkkkkkkkk..',
    '................',
]

BIN = [  # delete: a waste bin
    '......kkkk......',
    '...kkkkkkkkkk...',
    '..kwwwwwwwwwgk..',
    '...kkkkkkkkkk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '...kwlwlwlwgk...',
    '....kkkkkkkk....',
    '................',
]

FACE = [  # address book: a smiling face
    '.....kkkkkk.....',
    '...kkyyyyyykk...',
    '..kyyyyyyyyyyk..',
    '.kyyyyyyyyyyyyk.',
    '.kyyykkyykkyyyk.',
    'kyyyykkyykkyyyyk',
    'kyyyyyyyyyyyyyyk',
    'kyyyyyyyyyyyyyyk',
    'kyykyyyyyyyykyyk',
    'kyyykyyyyyykyyyk',
    '.kyyykkkkkkyyyk.',
    '.kyyyyyyyyyyyyk.',
    '..kyyyyyyyyyyk..',
    '...kkyyyyyykk...',
    '.....kkkkkk.....',
]

PAGES = [  # a stack of pages
    '.kkkkkkkk.......',
    '.kwwwwwwkk......',
    '.kwggggwkwk.....',
    '.kwwwwwwkkkkk...',
    '.kwggggwkwwwkk..',
    '.kwwwwwwkgwwkwk.',
    '.kwggggwkwwwkkkk',
    '.kwwwwwwkgggwwwk',
    '.kkkkkkkkwwwwwwk',
    '...kwwwwwwgggwwk',
    '...kwgggwwwwwwwk',
    '...kkkkkkwgggwwk',
    '.....kwwwwwwwwwk',
    '.....kwwwwwwwwwk',
    '.....kkkkkkkkkkk',
]

PRINTER = [  # a printer
    '................',
    '....kkkkkkkk....',
    '....kwwwwwwk....',
    '....kwggggwk....',
    '....kwwwwwwk....',
    '..kkkkkkkkkkkk..',
    '.kwwwwwwwwwwwwk.',
    '.kwllllllllllgk.',
    '.kwllllllllrlgk.',
    '.kwllllllllllgk.',
    '.kggggggggggggk.',
    '.kkkkwwwwwwkkkk.',
    '....kwggggwk....',
    '....kkkkkkkk....',
    '................',
]

QUESTION = [  # help: a question mark
    '................',
    '.....nnnnnn.....',
    '....nnnnnnnn....',
    '...nnn....nnn...',
    '...nnn....nnn...',
    '..........nnn...',
    '.........nnn....',
    '........nnn.....',
    '.......nnn......',
    '.......nnn......',
    '.......nnn......',
    '................',
    '.......nnn......',
    '.......nnn......',
    '................',
]


def toolbar():
    c = Canvas(144, 15, 'l')
    pictures = [DOOR, BOOK, TRAY_PICTURE, PHONE, BIN, FACE, PAGES, PRINTER, QUESTION]
    for i, picture in enumerate(pictures):
        assert len(picture) == 15 and all(len(row) == 16 for row in picture), i
        c.paint(picture, 16 * i, 0)
    return c


def logo():
    c = Canvas(192, 75, 'w')
    c.frame(0, 0, 191, 74, 'n')
    c.frame(1, 1, 190, 73, 'n')
    c.frame(3, 3, 188, 71, 'b')
    # the wordmark in two lines, each letter 5 x 7 cells of 4 x 4 pixels
    c.text('TAVEN', 10, 8, 'b', 4)
    c.text('NOTE', 10, 38, 'n', 4)
    # a red rule under the wordmark
    c.rect(10, 68, 126, 69, 'r')
    # on the right: a letter flying into a tray (the tray picture at twice its size)
    for dy, row in enumerate(TRAY):
        for dx, ch in enumerate(row):
            if ch != '.':
                c.rect(138 + 2 * dx, 46 + 2 * dy, 139 + 2 * dx, 47 + 2 * dy, ch)
    c.rect(146, 12, 174, 32, 'w')
    c.frame(146, 12, 174, 32, 'k')
    c.line(147, 13, 160, 24, 'n'); c.line(173, 13, 160, 24, 'n')
    for i in range(3):  # motion lines
        c.line(134 + 2 * i, 16 + 6 * i, 142, 16 + 6 * i, 'g')
    return c


if __name__ == '__main__':
    save(toolbar(), 'toolbar.txt', '5000: the toolbar strip')
    save(logo(), 'about_logo.txt', '5005: the about-box logo')
