/*
 * Drops characters from the end in place, measuring again after each one.
 */
#include "fit_text.h"

#include <cstring>

void FitTextToWidth(HDC dc, char* text, int width) {
  int length = static_cast<int>(std::strlen(text));
  while (length > 0 && LOWORD(GetTextExtent(dc, text, length)) > width) text[--length] = '\0';
}
