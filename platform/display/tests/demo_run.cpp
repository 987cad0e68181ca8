/*
 * Turns the program's printed window listing into records that tests search by class name; lines
 * of another shape, such as events and acknowledgements, are dropped on the way.
 */
#include "demo_run.h"

#include <cstdio>
#include <sstream>

namespace display_test {

// Fields are filled as they are read, so after false the record may be half written.
bool ParseWindowLine(const std::string& line, WindowLine& w) {
  std::istringstream in(line);
  if (!(in >> w.handle >> w.className >> w.id)) return false;
  in >> std::ws;
  if (in.get() != '"') return false;
  w.text.clear();
  for (int c = in.get(); c != '"'; c = in.get()) {
    if (c == EOF) return false;
    // The escaped character is taken here, before the loop's test sees it, so a\"b gives a"b and
    // the quote does not end the text.
    if (c == '\\') c = in.get();
    w.text.push_back(static_cast<char>(c));
  }
  std::string rect, visible, enabled, style, parent;
  if (!(in >> rect >> visible >> enabled >> style >> parent)) return false;
  if (std::sscanf(rect.c_str(), "%d,%d,%d,%d", &w.left, &w.top, &w.right, &w.bottom) != 4) return false;
  if (std::sscanf(style.c_str(), "STYLE=0x%lx", &w.style) != 1) return false;
  if (parent.rfind("PARENT=", 0) != 0) return false;
  w.parent = parent.substr(7);
  w.visible = visible == "visible";
  w.enabled = enabled == "enabled";
  return (visible == "visible" || visible == "hidden") && (enabled == "enabled" || enabled == "disabled");
}

std::vector<WindowLine> ParseWindows(const std::vector<std::string>& lines) {
  std::vector<WindowLine> windows;
  for (const auto& line : lines) {
    WindowLine w;
    if (ParseWindowLine(line, w)) windows.push_back(w);
  }
  return windows;
}

// The first match in listing order, or null; it points into the vector, which must outlive it.
const WindowLine* FindClass(const std::vector<WindowLine>& windows, const std::string& className) {
  for (const auto& w : windows) {
    if (w.className == className) return &w;
  }
  return nullptr;
}

std::string DemoPath() { return DISPLAY_DEMO_PATH; }

}  // namespace display_test
