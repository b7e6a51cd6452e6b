#include "WINDMAN.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "video.h"

namespace {

constexpr char LightShade = static_cast<char>(176);

// The frame characters of styles 1 to 5, one table per position, indexed by style - 1.
constexpr uint8_t TopLeft[5] = {218, 201, 214, 213, 220};
constexpr uint8_t TopRight[5] = {191, 187, 183, 184, 220};
constexpr uint8_t LeftEdge[5] = {179, 186, 186, 179, 221};
constexpr uint8_t RightEdge[5] = {179, 186, 186, 179, 222};
constexpr uint8_t BottomLeft[5] = {192, 200, 211, 212, 223};
constexpr uint8_t BottomRight[5] = {217, 188, 189, 190, 223};

// What every drawing step of one window shares.
struct WindowLook {
  int style;
  int attr;
  int shadowCode;
  int titleAttr;
  std::string_view title;
  int page;
  int noSnow;
};

// The three lines of a frame: top, middle (the interior row) and bottom, w + 2 wide.
struct FrameLines {
  std::string top, middle, bottom;
};

// Builds the frame lines of a window w columns wide in one style.
FrameLines BuildLines(int style, int w) {
  const auto width = static_cast<size_t>(w);
  FrameLines lines{std::string(width + 2, ' '), std::string(width + 2, ' '),
                   std::string(width + 2, ' ')};
  if (style < 1 || style > 5) return lines;
  const char across = static_cast<char>(style == 5 ? 220 : style % 2 == 1 ? 196 : 205);
  const char acrossBottom = static_cast<char>(style == 5 ? 223 : across);
  const auto i = static_cast<size_t>(style - 1);
  lines.top =
      static_cast<char>(TopLeft[i]) + std::string(width, across) + static_cast<char>(TopRight[i]);
  lines.middle =
      static_cast<char>(LeftEdge[i]) + std::string(width, ' ') + static_cast<char>(RightEdge[i]);
  lines.bottom = static_cast<char>(BottomLeft[i]) + std::string(width, acrossBottom) +
                 static_cast<char>(BottomRight[i]);
  return lines;
}

// Writes the top line at row t - 1, with the bracketed title cut to the width in it.
void DrawTopLine(std::string top, int t, int l, int w, const WindowLook& look) {
  if (look.title.empty() || w < 2) {
    PutText(top, t - 1, l - 1, look.attr, look.page, look.noSnow);
    return;
  }
  const std::string_view cut = look.title.substr(0, static_cast<size_t>(w - 2));
  top.replace(1, cut.size() + 2, "[" + std::string(cut) + "]");
  PutText(top, t - 1, l - 1, look.attr, look.page, look.noSnow);
  PutText(cut, t - 1, l + 1, look.titleAttr, look.page, look.noSnow);
}

// Casts the window's shadow by its code.
void DrawShadow(int t, int l, int b, int r, const WindowLook& look) {
  const int code = look.shadowCode;
  if (code > 0) {
    for (int row = t; row <= b + 1; ++row) {
      PutText(std::string(2, LightShade), row, l - 3, code, look.page, look.noSnow);
    }
    PutText(std::string(static_cast<size_t>(r - l + 3), LightShade), b + 2, l - 3, code, look.page,
            look.noSnow);
  } else if (code == -1 || code == -2) {
    const int attr = code == -1 ? 0 : 8;
    FillAttr(t, l - 3, b + 1, l - 2, attr, look.page, look.noSnow);
    FillAttr(b + 2, l - 3, b + 2, r - 1, attr, look.page, look.noSnow);
  } else if (code <= -3) {
    FillAttr(t, r + 2, b + 1, r + 3, 8, look.page, look.noSnow);
    FillAttr(b + 2, l + 1, b + 2, r + 3, 8, look.page, look.noSnow);
  }
}

// Draws the whole window at the interior (t, l)-(b, r): frame, interior, title, shadow.
void DrawAt(int t, int l, int b, int r, const WindowLook& look) {
  const int w = r - l + 1;
  FrameLines lines = BuildLines(look.style, w);
  DrawTopLine(std::move(lines.top), t, l, w, look);
  for (int row = t; row <= b; ++row) {
    PutText(lines.middle, row, l - 1, look.attr, look.page, look.noSnow);
  }
  PutText(lines.bottom, b + 1, l - 1, look.attr, look.page, look.noSnow);
  DrawShadow(t, l, b, r, look);
}

// Opens the window from its centre, one drawn step at a time.
void Explode(int top, int left, int bottom, int right, int delay, const WindowLook& look) {
  const int W = right - left + 1;
  const int H = bottom - top + 1;
  int t = top + H / 2, l = left + W / 2, b = bottom - H / 2, r = right - W / 2;
  int rowStep = 1, colStep = 1;
  if (W < H) {
    rowStep = std::max(1, (H + W / 2) / W);
  } else {
    colStep = std::max(1, (W + H / 2) / H);
  }
  do {
    t = std::max(top, t - rowStep);
    l = std::max(left, l - colStep);
    b = std::min(bottom, b + rowStep);
    r = std::min(right, r + colStep);
    DrawAt(t, l, b, r, look);
    if (delay > 0) RetraceDelay(delay);
  } while (t != top || l != left || b != bottom || r != right);
}

}  // namespace

// Draws a framed, filled window with its title and shadow, at once or opening from its
// centre. An empty rectangle draws nothing: its width would make the frame lines negative
// and the animation's step divide by zero.
void DrawWindow(int top, int left, int bottom, int right, int frameStyle, int fg, int bg,
                int explodeDelay, int shadowCode, int titleColour, std::string_view title, int page,
                int noSnow) {
  if (bottom < top || right < left) return;
  const WindowLook look{
      frameStyle, MakeAttr(fg, bg), shadowCode, MakeAttr(titleColour, bg), title, page, noSnow};
  if (explodeDelay == 0) {
    DrawAt(top, left, bottom, right, look);
  } else {
    Explode(top, left, bottom, right, explodeDelay, look);
  }
}
