// The one place where GRINCONF's windows meet DrawWindow.
#include "layout.h"

#include "WINDMAN.h"

// Passes a place and a look on as DrawWindow's positional arguments.
void OpenWindow(const WindowPlace& place, const WindowLook& look, std::string_view title) {
  DrawWindow(place.top, place.left, place.bottom, place.right, look.frameStyle, look.fg, look.bg,
             look.explodeDelay, look.shadowCode, look.titleColour, title, 0, 0);
}
