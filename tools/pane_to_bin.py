#!/usr/bin/env python3
"""Turns a tmux pane capture (capture-pane -e -p of an 80x25 pane, UTF-8 glyphs and SGR
colour escapes) back into the text screen it shows: 80x25 cells of a CP437 byte and an
attribute byte, the layout of PC text-mode video memory, which ansilove renders as a
.BIN file. Usage: pane_to_bin.py < capture > screen.bin
"""
import re
import sys

COLS, ROWS = 80, 25
# Terminal colour numbers (ANSI order) to the PC's colour numbers.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
# The glyphs of bytes 1-31 and 127, which Python's cp437 codec keeps as control codes.
LOW_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
GLYPH_TO_BYTE = {glyph: code + 1 for code, glyph in enumerate(LOW_GLYPHS)}
GLYPH_TO_BYTE["⌂"] = 127
for byte in range(128, 256):
    GLYPH_TO_BYTE[bytes([byte]).decode("cp437")] = byte

SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.bold, self.blink = 7, 0, False, False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 22:
                self.bold = False
            elif code == 5:
                self.blink = True
            elif code == 25:
                self.blink = False
            elif 30 <= code <= 37:
                self.fg = ANSI_TO_PC[code - 30]
            elif 90 <= code <= 97:
                self.fg = ANSI_TO_PC[code - 90] + 8
            elif code == 39:
                self.fg = 7
            elif 40 <= code <= 47:
                self.bg = ANSI_TO_PC[code - 40]
            elif 100 <= code <= 107:
                self.bg = ANSI_TO_PC[code - 100]
            elif code == 49:
                self.bg = 0
            elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                n = codes[i + 2]
                colour = ANSI_TO_PC[n & 7] + (8 if 8 <= n <= 15 else 0) if n < 16 else 7
                if code == 38:
                    self.fg = colour
                else:
                    self.bg = colour & 7
                i += 2
            i += 1

    def attribute(self):
        fg = self.fg | (8 if self.bold and self.fg < 8 else 0)
        return fg | (self.bg << 4) | (0x80 if self.blink else 0)


def to_byte(glyph):
    if " " <= glyph <= "~":
        return ord(glyph)
    return GLYPH_TO_BYTE.get(glyph, ord("?"))


def cells_of(text, pen):
    return b"".join(bytes([to_byte(glyph), pen.attribute()]) for glyph in text)


def main():
    text = sys.stdin.buffer.read().decode("utf-8", errors="replace")
    cells = bytearray()
    pen = Pen()
    lines = text.split("\n")[:ROWS]
    for line in lines:
        row = bytearray()
        at = 0
        for match in SGR.finditer(line):
            row += cells_of(line[at:match.start()], pen)
            pen.apply(match.group(1))
            at = match.end()
        row += cells_of(line[at:], pen)
        del row[2 * COLS:]
        # A row cut short (trailing blanks dropped) ends in blanks of the colour in force.
        blank = bytes([32, pen.attribute() & 0x70])
        while len(row) < 2 * COLS:
            row += blank
        cells += row
    while len(cells) < 2 * COLS * ROWS:
        cells += bytes([32, 0x07])
    sys.stdout.buffer.write(bytes(cells))


if __name__ == "__main__":
    main()
