// Invalidation, erasing, update regions, window device contexts and clipping.
#include "user_test_support.h"

namespace usertest {
namespace {

struct PaintSeen {
  RECT rcPaint;
  BOOL fErase;
  bool erased;
};

class PaintTest : public WindowTest {
 protected:
  std::vector<PaintSeen> paints;
  bool sawErase = false;
  HWND top, child;
  void SetUp() override {
    WindowTest::SetUp();
    Hook() = [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
      if (m == WM_ERASEBKGND && h == child) sawErase = true;
      if (m == WM_PAINT && h == child) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        paints.push_back(PaintSeen{ps.rcPaint, ps.fErase, sawErase});
        sawErase = false;
        EndPaint(h, &ps);
        r = 0;
        return true;
      }
      return false;
    };
    top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200);
    child = Child(top, 1, 10, 10, 100, 80);
    Pump();
    paints.clear();
  }
};

TEST_F(PaintTest, InvalidateWithoutEraseSkipsTheBackground) {
  RECT r{5, 6, 20, 30};
  InvalidateRect(child, &r, FALSE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(child, &u, FALSE));
  EXPECT_TRUE(EqualRect(&u, &r));
  Pump();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_TRUE(EqualRect(&paints[0].rcPaint, &r));
  EXPECT_FALSE(paints[0].erased);
  EXPECT_FALSE(GetUpdateRect(child, &u, FALSE));
  EXPECT_EQ(Pump(), 0);  // painted once, nothing comes back
}

TEST_F(PaintTest, InvalidateWithEraseErasesInBeginPaintAndRegionsUnite) {
  RECT a{0, 0, 10, 10}, b{50, 40, 60, 70};
  InvalidateRect(child, &a, FALSE);
  InvalidateRect(child, &b, TRUE);
  Pump();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].rcPaint.left, 0);
  EXPECT_EQ(paints[0].rcPaint.bottom, 70);
  EXPECT_EQ(paints[0].rcPaint.right, 60);
  EXPECT_TRUE(paints[0].erased);
  EXPECT_FALSE(paints[0].fErase);  // DefWindowProc erased with the class brush
}

TEST_F(PaintTest, ValidateRectRemovesThePendingPaint) {
  InvalidateRect(child, nullptr, TRUE);
  ValidateRect(child, nullptr);
  EXPECT_EQ(Pump(), 0);
  EXPECT_TRUE(paints.empty());
  // A partial validation that takes a whole side shrinks the area.
  RECT a{0, 0, 40, 20}, left{0, 0, 10, 20};
  InvalidateRect(child, &a, FALSE);
  ValidateRect(child, &left);
  RECT u;
  GetUpdateRect(child, &u, FALSE);
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.right, 40);
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndPaintWaitsForPostedMessages) {
  InvalidateRect(child, nullptr, FALSE);
  UpdateWindow(child);
  EXPECT_EQ(paints.size(), 1u);
  EXPECT_EQ(Pump(), 0);
  InvalidateRect(child, nullptr, FALSE);
  PostMessage(top, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, child);
}

TEST_F(PaintTest, EraseFillsTheClassBrushColour) {
  Register("Face", 0, COLOR_BTNFACE + 1);
  HWND face = CreateWindow("Face", "", WS_CHILD | WS_VISIBLE, 150, 20, 40, 30, top, HMENU(WORD(3)),
                           instance, nullptr);
  Pump();
  POINT p{5, 5};
  ClientToScreen(face, &p);
  EXPECT_EQ(Pixel(p.x, p.y), 0xC0C0C0u);
  ClientToScreen(child, &(p = POINT{5, 5}));
  EXPECT_EQ(Pixel(p.x, p.y), 0xFFFFFFu);  // COLOR_WINDOW
}

TEST_F(PaintTest, WindowDrawingIsClippedAwayFromChildrenAndSiblings) {
  // Parent with WS_CLIPCHILDREN: filling its client area leaves the child alone.
  HDC dc = GetDC(top);
  RECT all;
  GetClientRect(top, &all);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  RECT inChild{15, 15, 20, 20};  // parent client coordinates inside the child
  RECT outside{200, 100, 210, 110};
  EXPECT_FALSE(RectVisible(dc, &inChild));
  EXPECT_TRUE(RectVisible(dc, &outside));
  ReleaseDC(top, dc);
  POINT c{15, 15};
  ClientToScreen(top, &c);
  EXPECT_EQ(Pixel(c.x, c.y), 0xFFFFFFu);
  POINT o{200, 100};
  ClientToScreen(top, &o);
  EXPECT_EQ(Pixel(o.x, o.y), 0xFF0000u);

  // Overlapping siblings: only the one with WS_CLIPSIBLINGS keeps off the other.
  HWND upper = Child(top, 10, 150, 100, 40, 40);
  HWND clipped = Child(top, 11, 170, 120, 40, 40, WS_CLIPSIBLINGS);
  HWND unclipped = Child(top, 12, 130, 80, 40, 40);
  Pump();
  (void)upper;
  dc = GetDC(clipped);
  RECT overlap{0, 0, 10, 10};  // lies under `upper`
  EXPECT_FALSE(RectVisible(dc, &overlap));
  ReleaseDC(clipped, dc);
  dc = GetDC(unclipped);
  RECT under{30, 30, 35, 35};  // also under `upper`, but nothing clips it
  EXPECT_TRUE(RectVisible(dc, &under));
  ReleaseDC(unclipped, dc);

  // Drawing outside a child's own client area does not land on the screen.
  InvalidateRect(top, nullptr, TRUE);
  Pump();
  dc = GetDC(child);
  FillRect(dc, &all, red);
  ReleaseDC(child, dc);
  POINT inside{5, 5}, beyond{120, 5};
  ClientToScreen(child, &inside);
  ClientToScreen(child, &beyond);
  EXPECT_EQ(Pixel(inside.x, inside.y), 0xFF0000u);
  EXPECT_EQ(Pixel(beyond.x, beyond.y), 0xFFFFFFu);
  DeleteObject(red);
}

TEST_F(PaintTest, ParentWithoutClipChildrenPaintsUnderTheChild) {
  HWND plain = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 0, 300, 200);
  HWND kid = Child(plain, 1, 10, 10, 50, 50);
  Pump();
  HDC dc = GetDC(plain);
  RECT inKid{15, 15, 20, 20};
  EXPECT_TRUE(RectVisible(dc, &inKid));
  ReleaseDC(plain, dc);
  // Invalidating the parent invalidates the child beneath the area too.
  paints.clear();
  RECT area{0, 0, 30, 30};
  InvalidateRect(plain, &area, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(kid, &u, FALSE));
  EXPECT_EQ(u.right, 20);
  EXPECT_EQ(u.bottom, 20);
}

// The update region is the invalidated parts themselves: a paint that fills its whole
// client area reaches only them, not the rest of their bounding rectangle.
TEST_F(PaintTest, PaintReachesOnlyTheInvalidatedParts) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  Hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_PAINT || h != child) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all;
    GetClientRect(h, &all);
    FillRect(dc, &all, red);
    paints.push_back(PaintSeen{ps.rcPaint, ps.fErase, false});
    EndPaint(h, &ps);
    r = 0;
    return true;
  };
  RECT a{0, 0, 10, 10}, b{50, 40, 60, 70}, hole{0, 40, 10, 50};
  InvalidateRect(child, &a, FALSE);
  InvalidateRect(child, &b, FALSE);
  ValidateRect(child, &hole);  // outside both parts: changes nothing
  Pump();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].rcPaint.right, 60);  // rcPaint bounds the region
  auto at = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(child, &p);
    return Pixel(p.x, p.y);
  };
  EXPECT_EQ(at(5, 5), 0xFF0000u);
  EXPECT_EQ(at(55, 60), 0xFF0000u);
  EXPECT_EQ(at(30, 20), 0xFFFFFFu) << "between the parts";
  // Validating the middle of a part leaves the rest of it to paint.
  RECT whole{0, 0, 90, 70}, middle{20, 20, 40, 40};
  InvalidateRect(child, &whole, FALSE);
  ValidateRect(child, &middle);
  Pump();
  EXPECT_EQ(at(30, 30), 0xFFFFFFu) << "validated, so not painted";
  EXPECT_EQ(at(30, 10), 0xFF0000u);
  EXPECT_EQ(at(10, 30), 0xFF0000u);
  DeleteObject(red);
}

// A child that painted itself while its parent still had the area to paint paints again
// after the parent, which does not clip it.
TEST_F(PaintTest, ChildrenPaintAgainAfterTheParentThatCoversThem) {
  HWND plain = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 0, 300, 200);
  HWND kid = Child(plain, 1, 10, 10, 50, 50);
  Pump();
  std::vector<HWND> order;
  Hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_PAINT && (h == plain || h == kid)) order.push_back(h);
    return false;
  };
  InvalidateRect(plain, nullptr, TRUE);
  UpdateWindow(kid);  // the child first, as a control that takes the focus does
  Pump();
  EXPECT_EQ(order, (std::vector<HWND>{kid, plain, kid}));
}

TEST_F(PaintTest, HiddenWindowsDoNotPaintAndRedrawCanBeTurnedOff) {
  ShowWindow(child, SW_HIDE);
  Pump();
  paints.clear();
  InvalidateRect(child, nullptr, TRUE);
  EXPECT_EQ(Pump(), 0);
  ShowWindow(child, SW_SHOW);
  Pump();
  EXPECT_EQ(paints.size(), 1u);
  paints.clear();
  SendMessage(child, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(child, nullptr, TRUE);
  EXPECT_EQ(Pump(), 0);
  SendMessage(child, WM_SETREDRAW, TRUE, 0);
  Pump();
  EXPECT_EQ(paints.size(), 1u);
}

}  // namespace
}  // namespace usertest

namespace usertest {
namespace {

TEST_F(PaintTest, CaretInvertsItsBarAndSurvivesRepaints) {
  ASSERT_TRUE(CreateCaret(child, HBITMAP(), 2, 10));
  ASSERT_TRUE(SetCaretPos(20, 5));
  POINT at{20, 5};
  ClientToScreen(child, &at);
  EXPECT_EQ(Pixel(at.x, at.y), 0xFFFFFFu);  // a new caret is hidden
  ShowCaret(child);
  EXPECT_EQ(Pixel(at.x, at.y), 0x000000u);
  EXPECT_EQ(Pixel(at.x + 2, at.y), 0xFFFFFFu);  // two pixels wide
  InvalidateRect(child, nullptr, TRUE);
  Pump();  // erasing and painting take the caret off and put it back
  EXPECT_EQ(Pixel(at.x, at.y), 0x000000u);
  HideCaret(child);
  HideCaret(child);
  ShowCaret(child);
  EXPECT_EQ(Pixel(at.x, at.y), 0xFFFFFFu);  // hiding nests
  ShowCaret(child);
  SetCaretPos(40, 5);
  EXPECT_EQ(Pixel(at.x, at.y), 0xFFFFFFu);
  POINT moved{40, 5};
  ClientToScreen(child, &moved);
  EXPECT_EQ(Pixel(moved.x, moved.y + 9), 0x000000u);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_EQ(Pixel(moved.x, moved.y), 0xFFFFFFu);
  EXPECT_FALSE(DestroyCaret());
}

}  // namespace
}  // namespace usertest
