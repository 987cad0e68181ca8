// Displays that wrap another pass every call on: a wrapper that forgot one once dropped the
// kept window place and PRIMARY whenever an accessibility bus was about.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "access/access_bus.h"
#include "single_instance.h"

namespace {

using platform::DisplayBackend;
using platform::ForwardingBackend;

// Both real wrappers have to derive from ForwardingBackend, so a call that one of them does not
// override itself ends up in the forwarding version the test below exercises. Breaking the link
// stops the build.
static_assert(std::is_base_of_v<ForwardingBackend, platform::display::InstanceServingBackend>);
static_assert(std::is_base_of_v<ForwardingBackend, platform::access::AccessServingBackend>);

// The innermost backend: each override appends its own name to calls, which therefore holds what
// arrived and in which order. Arguments are dropped, so the test proves that a call gets through
// but not what it carried.
class RecordingBackend : public DisplayBackend {
 public:
  std::vector<std::string> calls;
  void WaitForEvents(std::optional<DWORD>) override { calls.push_back("WaitForEvents"); }
  void Present(const RECT&) override { calls.push_back("Present"); }
  void Beep(UINT) override { calls.push_back("Beep"); }
  void PaintWhileBusy() override { calls.push_back("PaintWhileBusy"); }
  void Event(const std::string&) override { calls.push_back("Event"); }
  void SetDesktopTitle(HWND, const std::string&) override { calls.push_back("SetDesktopTitle"); }
  void Raise(HWND) override { calls.push_back("Raise"); }
  void KeepPlace(HWND, const std::string&) override { calls.push_back("KeepPlace"); }
  void Notify(const std::string&, const std::string&) override { calls.push_back("Notify"); }
  // The fixed answer lets the test see that a result, too, travels back out through the wrapper.
  bool PutClipboardText(const std::string&) override {
    calls.push_back("PutClipboardText");
    return true;
  }
  Clipboard GetClipboardText(std::string&) override {
    calls.push_back("GetClipboardText");
    return Clipboard::Text;
  }
  void OfferSelectedText(const std::string&) override { calls.push_back("OfferSelectedText"); }
  Clipboard GetSelectedText(std::string&) override {
    calls.push_back("GetSelectedText");
    return Clipboard::Text;
  }
};

// A function added to DisplayBackend needs a recording override, a call here and its name in
// expected at the same position, or this test does not cover it.
TEST(ForwardingBackend, PassesEveryCallAndAnswerOn) {
  RecordingBackend inner;
  ForwardingBackend wrapper(inner);
  DisplayBackend& d = wrapper;
  std::string text;
  d.WaitForEvents(std::nullopt);
  d.Present(RECT{0, 0, 1, 1});
  d.Beep(0);
  d.PaintWhileBusy();
  d.Event("beep 0");
  d.SetDesktopTitle(HWND(1), "t");
  d.Raise(HWND(1));
  d.KeepPlace(HWND(1), "main");
  d.Notify("s", "b");
  EXPECT_TRUE(d.PutClipboardText("x"));
  EXPECT_EQ(d.GetClipboardText(text), DisplayBackend::Clipboard::Text);
  d.OfferSelectedText("x");
  EXPECT_EQ(d.GetSelectedText(text), DisplayBackend::Clipboard::Text);
  // Comparing the whole list catches a call that is missing, doubled or out of order.
  const std::vector<std::string> expected = {
      "WaitForEvents", "Present", "Beep", "PaintWhileBusy", "Event", "SetDesktopTitle", "Raise",
      "KeepPlace", "Notify", "PutClipboardText", "GetClipboardText", "OfferSelectedText",
      "GetSelectedText"};
  EXPECT_EQ(inner.calls, expected);
}

}  // namespace
