#!/usr/bin/env python3
"""Counts the cells of a screen that show the terminal's default background.

  default_cells.py capture FILE   FILE is `tmux capture-pane -e -p` output: the cells whose
                                  background no SGR set (or one reset) are counted
  default_cells.py pixels FILE COLOUR
                                  FILE is a screenshot (any format ImageMagick reads) of an
                                  80x25 terminal without border; the cells whose centre
                                  pixel is COLOUR (#rrggbb, the terminal's default
                                  background, which no PC colour uses) are counted

Prints the count, of 2000, for the first 25 rows and 80 columns.
"""

import re
import subprocess
import sys

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|[()][0-9A-B])")


def capture(path):
    wrong = 0
    background = None  # None: the default
    with open(path, encoding="utf-8", errors="replace") as lines:
        for row, line in enumerate(lines):
            if row >= 25:
                break
            col = 0
            i = 0
            text = OTHER.sub(lambda m: m.group(0) if m.group(0).endswith("m") else "",
                             line.rstrip("\n"))
            while i < len(text):
                m = SGR.match(text, i)
                if m:
                    params = [p for p in re.split("[;:]", m.group(1))] or ["0"]
                    k = 0
                    while k < len(params):
                        p = int(params[k] or 0)
                        if p == 0 or p == 49:
                            background = None
                        elif 40 <= p <= 47 or 100 <= p <= 107:
                            background = p
                        elif p in (38, 48):  # 256 or direct colours: skip their numbers
                            if p == 48:
                                background = p
                            k += 2 if k + 1 < len(params) and params[k + 1] == "5" else 4
                        k += 1
                    i = m.end()
                    continue
                if col < 80 and background is None:
                    wrong += 1
                col += 1
                i += 1
            # tmux leaves trailing cells out of the line: they show what the last one did.
            if col < 80 and background is None:
                wrong += 80 - col
    return wrong


def pixels(path, colour):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    points = " ".join("%d,%d" % ((col + 0.5) * width / 80, (row + 0.1) * height / 25)
                      for row in range(25) for col in range(80))
    # One pixel per cell, near its top, where no glyph of the screens draws.
    out = subprocess.run(["convert", path, "-format",
                          "".join("%%[hex:p{%s}]\\n" % p for p in points.split()), "info:"],
                         check=True, capture_output=True, text=True).stdout.split()
    want = colour.lstrip("#").upper()
    return sum(1 for pixel in out if pixel.upper().startswith(want))


def main():
    if sys.argv[1] == "capture":
        print(capture(sys.argv[2]))
    else:
        print(pixels(sys.argv[2], sys.argv[3]))


if __name__ == "__main__":
    main()
