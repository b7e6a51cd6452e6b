// The locale's character set, as the C library names it.
#include <langinfo.h>

#include <clocale>

#include "board.h"

bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  return NamesUtf8(nl_langinfo(CODESET));
}
