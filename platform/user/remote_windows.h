// Windows of the copy of the program that already runs (another process), reached through
// the single-instance service. FindWindow asks it when no window of this process matches;
// IsIconic, ShowWindow and BringWindowToTop pass such a handle on to it. The handles are
// odd values above 0xFF00, which the window table never hands out (it gives even values
// up to 0xFF00).
#pragma once

#include "win_types.h"

namespace platform {

struct RemoteWindowHooks {
  HWND (*find)(LPCSTR className, LPCSTR windowName);  // none when the other copy has none
  BOOL (*isIconic)(HWND window);
  BOOL (*showWindow)(HWND window, int command);       // answers as ShowWindow would
  void (*bringToTop)(HWND window);
};

inline bool IsRemoteWindowHandle(HWND window) {
  const WORD v = WORD(window);
  return v > 0xFF00 && (v & 1) != 0;
}

// The hooks in force (null: no other copy to ask). Set by the program entry.
inline const RemoteWindowHooks*& RemoteWindowHooksSlot() {
  static const RemoteWindowHooks* hooks = nullptr;
  return hooks;
}
inline void SetRemoteWindowHooks(const RemoteWindowHooks* hooks) { RemoteWindowHooksSlot() = hooks; }
inline const RemoteWindowHooks* GetRemoteWindowHooks() { return RemoteWindowHooksSlot(); }

}  // namespace platform
