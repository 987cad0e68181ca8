/*
 * Keeps two tables keyed by the 16-bit window handle: the callback a program names its window's
 * parts with, and the title shown in place of the window text. SetAccessibleNames and
 * SetShownTitle fill and clear them. ProgramGivenName and DesktopTitle look them up, and both
 * answer false once the handle is no window any more.
 */
#include "access_names.h"

#include <map>

#include "windows.h"

namespace platform::access {
namespace {

struct Namer {
  ACCESSNAMEPROC proc = nullptr;
  std::string className;  // a handle used again by another window is not the same window
};

std::map<WORD, Namer>& Namers() {
  static std::map<WORD, Namer> namers;
  return namers;
}

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassName(window, name, sizeof name);
  return name;
}

std::map<WORD, Namer>& Titles() {
  static std::map<WORD, Namer> titles;  // the text in `className`'s place
  return titles;
}

}  // namespace

void SetShownTitle(HWND window, const std::string& title) {
  if (title.empty()) Titles().erase(WORD(window));
  else Titles()[WORD(window)] = {nullptr, title};
}

bool DesktopTitle(HWND window, std::string& title) {
  auto it = Titles().find(WORD(window));
  if (it == Titles().end() || !IsWindow(window)) return false;
  title = it->second.className;
  return true;
}

bool ProgramGivenName(HWND window, int item, std::string& name) {
  auto it = Namers().find(WORD(window));
  if (it == Namers().end() || !IsWindow(window) || ClassOf(window) != it->second.className)
    return false;
  char buffer[512] = "";
  const int length = it->second.proc(window, item, buffer, sizeof buffer);
  if (length <= 0) return false;
  // The namer may return more than it was given room for: 600 for the 512-byte buffer is cut to
  // 511, the text without its closing zero.
  name.assign(buffer, size_t(length < int(sizeof buffer) ? length : int(sizeof buffer) - 1));
  return true;
}

}  // namespace platform::access

void SetAccessibleNames(HWND window, ACCESSNAMEPROC names) {
  auto& namers = platform::access::Namers();
  if (!names) {
    namers.erase(WORD(window));
    return;
  }
  if (!IsWindow(window)) return;
  namers[WORD(window)] = {names, platform::access::ClassOf(window)};
}
