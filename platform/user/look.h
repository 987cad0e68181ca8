// How the window system's parts look: the one place that knows whether dialogs have the
// 3-D look (which the 3-D control library switches), and the one painter of bevels and
// frames that controls, scroll bars and captions ask to draw. Controls decide what to
// draw; this decides how it looks.
#pragma once

#include "win_gdi.h"

namespace platform::look {

void SetThreeD(bool on);

// A dialog's background: the grey face in the 3-D look, the window colour otherwise.
COLORREF DialogFace();

// A one-pixel edge inside `r`: `topLeft` along the top and left, `bottomRight` along the
// bottom and right (which take the corners they share).
void Bevel(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight);
// The raised edge of a button face: highlight above and left, shadow below and right.
void RaisedBevel(HDC dc, const RECT& r);

// An edit field's or list's client area in the 3-D look is sunken: a shadow along its top
// and left inside the border. Nothing in the flat look or without a border.
void FieldShadow(HDC dc, const RECT& client, bool bordered);
// What lies inside that shadow.
RECT FieldInterior(const RECT& client, bool bordered);

// A push button's black frame (corners open), the default button's second frame, and its
// face raised or pushed in; answers the rectangle inside the frames.
RECT PushButtonFrame(HDC dc, const RECT& r, bool isDefault, bool pushed);

// A group box's frame: etched (shadow and highlight) in the 3-D look, black otherwise.
void GroupFrame(HDC dc, const RECT& frame);

}  // namespace platform::look
