// Drawing speed: a full-screen BitBlt against memcpy, and cached text against plain fills.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "surface.h"
#include "win_gdi.h"

namespace {

// Times drawing into a 1024 x 768 surface of 32-bit pixels held in ordinary memory. Each benchmark
// builds its target, and for text its strings or cells, before the timed loop, so only the drawing
// calls count. ClobberMemory after each pass makes the compiler treat the pixels as read. Copies
// report bytes and text reports items, so paired results compare as rates.
constexpr int kW = 1024, kH = 768;

// Member order matters: surface keeps the address of px's data and dc is made from the address of
// surface, so px must not be resized. The destructor body deletes dc while both still exist.
struct Screen {
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t(kW) * kH, 0xC0C0C0);
  platform::Surface surface{px.data(), kW, kH, kW};
  HDC dc = platform::CreateSurfaceDC(&surface, POINT{0, 0}, {RECT{0, 0, kW, kH}});
  ~Screen() { DeleteDC(dc); }
};

void Gdi_BitBltScreenToBitmap(benchmark::State& state) {
  Screen screen;
  // Varied pixels with the top byte clear: i = 1 gives 0x9E3779B1, masked to 0x3779B1.
  for (size_t i = 0; i < screen.px.size(); ++i) screen.px[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would yield
  // another one.
  HBITMAP bm = CreateCompatibleBitmap(screen.dc, kW, kH);
  HDC mem = CreateCompatibleDC(screen.dc);
  HBITMAP old = SelectObject(mem, bm);
  for (auto _ : state) {
    BitBlt(mem, 0, 0, kW, kH, screen.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  // The cast comes first to keep the product in 64 bits: at 3,145,728 bytes a pass, 683 passes
  // already exceed a 32-bit int.
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
  // GDI does not delete a bitmap still selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
}
BENCHMARK(Gdi_BitBltScreenToBitmap)->Unit(benchmark::kMicrosecond);

void Gdi_BitBltBitmapToScreen(benchmark::State& state) {
  Screen screen;
  HBITMAP bm = CreateCompatibleBitmap(screen.dc, kW, kH);
  HDC mem = CreateCompatibleDC(screen.dc);
  HBITMAP old = SelectObject(mem, bm);
  PatBlt(mem, 0, 0, kW, kH, WHITENESS);
  for (auto _ : state) {
    BitBlt(screen.dc, 0, 0, kW, kH, mem, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
}
BENCHMARK(Gdi_BitBltBitmapToScreen)->Unit(benchmark::kMicrosecond);

void Gdi_MemcpyScreen(benchmark::State& state) {
  // Filling both vectors touches their memory before timing starts.
  std::vector<uint32_t> a(size_t(kW) * kH, 0x123456), b(size_t(kW) * kH, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(Gdi_MemcpyScreen)->Unit(benchmark::kMicrosecond);

// 1,000 strings of 20 characters each, at places spread over the screen.
struct TextJob {
  std::vector<std::string> texts;
  std::vector<POINT> at;
  TextJob() {
    const char* words = "Message from ADMIN: meeting at 10:30 in room 4, bring the reports";
    size_t n = std::strlen(words);
    for (int i = 0; i < 1000; ++i) {
      std::string s;
      // Each string starts 7 characters further on and wraps at the end of the 65-character text:
      // string 9 starts at 63 and reads "tsMessage from ADMIN".
      for (int k = 0; k < 20; ++k) s += words[(size_t(i) * 7 + size_t(k)) % n];
      texts.push_back(s);
      // Keeps x below 824 and y below 752; string 47 lands at (91, 0), as 47 * 16 = 752 wraps.
      at.push_back(POINT{(i * 37) % (kW - 200), (i * 16) % (kH - 16)});
    }
  }
};

void Gdi_TextOut1000Strings(benchmark::State& state) {
  Screen screen;
  TextJob job;
  SetBkMode(screen.dc, TRANSPARENT);
  for (int i = 0; i < 1000; ++i)  // fill the glyph cache first
    TextOut(screen.dc, job.at[size_t(i)].x, job.at[size_t(i)].y, job.texts[size_t(i)].c_str(), 20);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      TextOut(screen.dc, job.at[size_t(i)].x, job.at[size_t(i)].y, job.texts[size_t(i)].c_str(), 20);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(Gdi_TextOut1000Strings)->Unit(benchmark::kMicrosecond);

// The same 1,000 text cells (extent width x font height), filled in one colour.
void Gdi_Fill1000TextCells(benchmark::State& state) {
  Screen screen;
  TextJob job;
  std::vector<RECT> cells;
  for (int i = 0; i < 1000; ++i) {
    DWORD e = GetTextExtent(screen.dc, job.texts[size_t(i)].c_str(), 20);
    POINT p = job.at[size_t(i)];
    // The extent packs width in the low word and height in the high word.
    cells.push_back(RECT{p.x, p.y, p.x + LOWORD(e), p.y + HIWORD(e)});
  }
  SetBkColor(screen.dc, RGB(255, 255, 255));
  for (auto _ : state) {
    // With no text, ETO_OPAQUE just fills the rectangle in the background colour set above.
    for (const RECT& r : cells) ExtTextOut(screen.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(Gdi_Fill1000TextCells)->Unit(benchmark::kMicrosecond);

}  // namespace
