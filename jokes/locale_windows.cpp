// The locale's character set on Windows, named in the locale itself ("English_US.utf8").
#include <clocale>

#include "board.h"

bool LocaleIsUtf8() {
  return NamesUtf8(std::setlocale(LC_CTYPE, ""));
}
