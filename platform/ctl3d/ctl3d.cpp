// The three-dimensional look: registration counts the modules that asked for it, and
// dialogs get the grey face and sunken frames while at least one of them has it on.
#include "ctl3d.h"

#include <set>

#include "three_d_look.h"

namespace {

std::set<WORD>& Registered() {
  static std::set<WORD> modules;
  return modules;
}
std::set<WORD>& Subclassed() {
  static std::set<WORD> modules;
  return modules;
}

void UpdateLook() { platform::SetDialog3DLook(!Subclassed().empty()); }

}  // namespace

BOOL Ctl3dRegister(HINSTANCE instance) {
  Registered().insert(WORD(instance));
  return TRUE;
}

BOOL Ctl3dAutoSubclass(HINSTANCE instance) {
  if (!Registered().count(WORD(instance))) return FALSE;
  Subclassed().insert(WORD(instance));
  UpdateLook();
  return TRUE;
}

BOOL Ctl3dUnregister(HINSTANCE instance) {
  const bool known = Registered().erase(WORD(instance)) > 0;
  Subclassed().erase(WORD(instance));
  UpdateLook();
  return known ? TRUE : FALSE;
}
