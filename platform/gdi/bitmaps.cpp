// Bitmaps, device-independent images and icons.
#include <algorithm>
#include <cstring>
#include <limits>

#include "gdi_internal.h"

using namespace platform::gdi;
using platform::PixelFromColor;

namespace {

// Creates, fills and reads the bitmaps and icons that live in the shared handle table, holding
// each pixel as one 32-bit 0x00RRGGBB value whatever depth it came in. Device-dependent bits are
// unpacked straight into an object's pixels, while device-independent images are first decoded
// into a top-down Dib and then stored in a bitmap or blitted to a context. Objects enter the table
// before their pixels are filled in, so a failed fill has to erase the handle again. The pixel
// limit is tested in 64 bits before pixel storage is allocated, which also keeps the later size
// arithmetic in range.
constexpr int64_t kMaxPixels = 16ll * 1024 * 1024;  // 4096 x 4096

// The 16 standard colours, in the platform's index order.
constexpr uint32_t kStandard16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Ownership moves into the handle table; the raw pointer returned is for filling in pixels and is
// valid until the handle is erased. The pixels start black. On failure `handle` is left unset, so
// callers must test the pointer first.
Bitmap* NewBitmap(int w, int h, bool mono, HBITMAP* handle) {
  if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->width = w;
  b->height = h;
  b->mono = mono;
  b->px.assign(size_t(w) * size_t(h), 0);
  Bitmap* raw = b.get();
  WORD hnd = Insert(std::move(b));
  if (!hnd) return nullptr;
  *handle = HBITMAP(hnd);
  return raw;
}

// Device-dependent rows (top-down, `strideBytes` each) into pixels.
bool ReadDeviceBits(int w, int h, int bpp, const BYTE* bits, int strideBytes, bool mono,
                    std::vector<uint32_t>& px) {
  // `px` must already hold w * h entries. An unsupported depth fails on the first pixel, before
  // anything has been written.
  for (int y = 0; y < h; ++y) {
    const BYTE* row = bits + size_t(y) * size_t(strideBytes);
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      switch (bpp) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
        case 1: v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0; break;
        // Two pixels share a byte, the even x in the high half.
        case 4: v = kStandard16[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: v = kStandard16[row[x] & 0xF]; break;
        // Bytes lie in the order blue, green, red.
        case 24: v = (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3]; break;
        case 32: v = (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4]; break;
        default: return false;
      }
      if (mono && bpp != 1) v = MonoOf(platform::ColorFromPixel(v));
      px[size_t(y) * size_t(w) + size_t(x)] = v;
    }
  }
  return true;
}

// Device-dependent rows are padded to 16 bits: 3 pixels at 24 bits are 9 bytes, so (72 + 15) / 16
// * 2 gives 10.
int DeviceStride(int w, int bpp) { return ((w * bpp + 15) / 16) * 2; }

// A decoded device-independent image: top-down 0x00RRGGBB pixels.
struct Dib {
  int width = 0, height = 0, bpp = 0;
  // The row order of the source only; `px` has already been turned. Callers need it to interpret
  // scan line numbers and source offsets.
  bool topDown = false;
  bool blackWhite = false;  // one bit per pixel with exactly black and white as its colours
  std::vector<uint32_t> px;
};

// The number of colour table entries: none above 8 bits, and biClrUsed = 0 stands for a full
// table. At 4 bits, 0 gives 16, 10 gives 10 and 300 is cut to 16.
size_t DibColors(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  size_t full = size_t(1) << h.biBitCount;
  return h.biClrUsed ? std::min<size_t>(h.biClrUsed, full) : full;
}

// Device-independent rows are padded to 32 bits, unlike DeviceStride's 16: 3 pixels at 24 bits
// take 12 bytes here.
size_t DibStride(int w, int bpp) { return ((size_t(w) * size_t(bpp) + 31) / 32) * 4; }

// `rows`: how many rows the bits hold (the header's height unless told); `avail`: bytes
// available behind `bits` (unknown for callers that hand us bare pointers).
bool DecodeDib(const BITMAPINFO* info, const void* bits, UINT usage, Dib& out,
               size_t avail = std::numeric_limits<size_t>::max(), int rows = -1) {
  if (!info || !bits) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // A longer header is accepted, since the colour table is found through biSize and not through
  // the size of the structure.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  int w = h.biWidth;
  // Widened before negating, because the lowest 32-bit height has no positive counterpart.
  int64_t hh = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (rows >= 0) hh = rows;
  if (w <= 0 || hh <= 0 || int64_t(w) * hh > kMaxPixels) return false;
  size_t stride = DibStride(w, bpp);
  if (avail != std::numeric_limits<size_t>::max() && stride * size_t(hh) > avail) return false;

  size_t colors = DibColors(h);
  // Sized for every index the depth can express, even when the table is shorter, so a pixel that
  // points past the table reads black and not memory outside the vector.
  std::vector<uint32_t> pal(colors ? size_t(1) << bpp : 0, 0);
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
  for (size_t i = 0; i < colors; ++i) {
    // In this mode the table holds 16-bit indices in place of four-byte colours; the low four bits
    // pick a standard colour.
    if (usage == DIB_PAL_COLORS) {
      WORD idx;
      std::memcpy(&idx, table + i * 2, 2);
      pal[i] = kStandard16[idx & 0xF];
    } else {
      const BYTE* q = table + i * 4;
      pal[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
  }
  out.width = w;
  out.height = int(hh);
  out.bpp = bpp;
  out.topDown = h.biHeight < 0;
  // The order counts: a table with white first is not blackWhite, since storing its pixels as they
  // are numbered would swap the two.
  out.blackWhite = bpp == 1 && colors == 2 && pal[0] == 0 && pal[1] == 0xFFFFFF;
  out.px.assign(size_t(w) * size_t(hh), 0);
  const BYTE* base = static_cast<const BYTE*>(bits);
  for (int r = 0; r < int(hh); ++r) {
    const BYTE* row = base + size_t(r) * stride;
    // The first stored row of a bottom-up image is the lowest one: with 3 rows, r = 0 goes to y =
    // 2.
    int y = out.topDown ? r : int(hh) - 1 - r;
    uint32_t* dst = out.px.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      uint32_t v = 0;
      switch (bpp) {
        case 1: v = pal[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: v = pal[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: v = pal[row[x]]; break;
        case 16: {
          // Five bits per channel, with the top bit ignored.
          unsigned p = unsigned(row[x * 2]) | (unsigned(row[x * 2 + 1]) << 8);
          unsigned r5 = (p >> 10) & 31, g5 = (p >> 5) & 31, b5 = p & 31;
          // Repeating the top three bits at the bottom stretches 0..31 over the full 0..255: 31
          // becomes 255 and 16 becomes 132, where a plain shift would stop at 248.
          v = (((r5 << 3) | (r5 >> 2)) << 16) | (((g5 << 3) | (g5 >> 2)) << 8) | ((b5 << 3) | (b5 >> 2));
          break;
        }
        case 24: v = (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3]; break;
        case 32: v = (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4]; break;
      }
      dst[x] = v;
    }
  }
  return true;
}

// Whether a bitmap made "compatible" with this context is one bit deep: a memory context
// makes bitmaps like the one it holds.
bool CompatibleIsMono(HDC h) {
  DC* dc = DcOf(h);
  // A window context, or a handle that is no context, yields a colour bitmap.
  if (!dc || !dc->memory) return false;
  Bitmap* b = BitmapOf(dc->st.bitmap);
  return b && b->mono;
}

// `firstRow` may be negative or the image larger than the bitmap: rows and columns outside are
// dropped, and bitmap pixels the image does not reach keep their value. A one-bit bitmap gets each
// colour reduced to black or white, which keeps its pixels at 0 or 0xFFFFFF.
void StoreDib(Bitmap* b, const Dib& d, int firstRow) {
  for (int y = 0; y < d.height; ++y) {
    int ty = firstRow + y;
    if (ty < 0 || ty >= b->height) continue;
    for (int x = 0; x < d.width && x < b->width; ++x) {
      uint32_t v = d.px[size_t(y) * size_t(d.width) + size_t(x)];
      b->px[size_t(ty) * size_t(b->width) + size_t(x)] = b->mono ? MonoOf(platform::ColorFromPixel(v)) : v;
    }
  }
}

}  // namespace

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (w < 0 || h < 0) return HBITMAP();
  // An empty size yields a 1 x 1 one-bit bitmap, and the caller's bits are dropped because they
  // describe no pixels.
  if (w == 0 || h == 0) {
    w = h = 1;
    planes = bpp = 1;
    bits = nullptr;
  }
  int depth = int(planes) * int(bpp);
  bool mono = depth == 1;
  // Colour data split over several planes cannot be unpacked by ReadDeviceBits; without bits such
  // a bitmap is still created.
  if (bits && planes != 1 && !mono) return HBITMAP();
  HBITMAP handle;
  Bitmap* b = NewBitmap(w, h, mono, &handle);
  if (!b) return HBITMAP();
  if (bits && !ReadDeviceBits(w, h, depth, static_cast<const BYTE*>(bits), DeviceStride(w, depth),
                              mono, b->px)) {
    // The bitmap is already in the table, so returning without this would leave an unreachable
    // entry there.
    Erase(WORD(handle));
    return HBITMAP();
  }
  return handle;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return HBITMAP();
  int depth = bm->bmPlanes * bm->bmBitsPixel;
  // Without usable bits or a positive size the general call decides, including its 1 x 1 case.
  if (!bm->bmBits || bm->bmWidthBytes <= 0 || bm->bmWidth <= 0 || bm->bmHeight <= 0)
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, nullptr);
  // Rows may be wider than needed, as bmWidthBytes is used as the step, but narrower ones would
  // make the reader run past their end.
  if (bm->bmWidthBytes < DeviceStride(bm->bmWidth, depth)) return HBITMAP();
  HBITMAP handle;
  Bitmap* b = NewBitmap(bm->bmWidth, bm->bmHeight, depth == 1, &handle);
  if (!b) return HBITMAP();
  if (!ReadDeviceBits(bm->bmWidth, bm->bmHeight, depth, static_cast<const BYTE*>(bm->bmBits),
                      bm->bmWidthBytes, depth == 1, b->px)) {
    Erase(WORD(handle));
    return HBITMAP();
  }
  return handle;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int w, int h) {
  // A null context is allowed and gives a colour bitmap; a handle that is not a context fails.
  if (dc && !DcOf(dc)) return HBITMAP();
  if (w == 0 || h == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  if (w < 0 || h < 0) return HBITMAP();
  HBITMAP handle;
  return NewBitmap(w, h, CompatibleIsMono(dc), &handle) ? handle : HBITMAP();
}

// Our memory is never discarded; the bitmap simply stays.
HBITMAP CreateDiscardableBitmap(HDC dc, int w, int h) { return CreateCompatibleBitmap(dc, w, h); }

// The size comes from `header` and the pixels from `info`. The two may disagree, in which case
// StoreDib clips, or leaves the remainder black.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header || (dc && !DcOf(dc))) return HBITMAP();
  int w = header->biWidth;
  int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP handle;
  Bitmap* b = NewBitmap(w, h, CompatibleIsMono(dc), &handle);
  if (!b) return HBITMAP();
  // Without this flag `bits` and `info` are not looked at and the bitmap stays black.
  if (init & CBM_INIT) {
    Dib d;
    if (!DecodeDib(info, bits, usage, d)) {
      Erase(WORD(handle));
      return HBITMAP();
    }
    StoreDib(b, d, 0);
  }
  return handle;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT count, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  Bitmap* b = BitmapOf(WORD(bitmap));
  if (!b || !info || count == 0) return 0;
  Dib d;
  // `count` replaces the header's height, so only the sign of that height matters here.
  if (!DecodeDib(info, bits, usage, d, std::numeric_limits<size_t>::max(), int(count))) return 0;
  // Scan line numbers count from the bottom of a bottom-up image.
  int first = d.topDown ? int(start) : b->height - int(start) - int(count);
  // For a bottom-up image, a bitmap of 10 rows with start 2 and count 3 gives first = 5: the band
  // fills rows 5 to 7, above the two lowest rows.
  StoreDib(b, d, first);
  return int(count);
}

int SetDIBitsToDevice(HDC h, int xDest, int yDest, int w, int hgt, int xSrc, int ySrc,
                      UINT start, UINT count, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
  DC* dc = DcOf(h);
  if (!dc || !info || w <= 0 || hgt <= 0) return 0;
  int fullH = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  // Bands (start > 0 or fewer rows than the image) are not used here: the whole image only.
  if (start != 0 || int(count) < fullH) return 0;
  Dib d;
  if (!DecodeDib(info, bits, usage, d)) return 0;
  // A bottom-up source is measured from its lower edge, while the decoded pixels are top-down:
  // height 10, ySrc 2 and hgt 3 start at row 5.
  int top = d.topDown ? ySrc : d.height - ySrc - hgt;
  BlitColorBuffer(dc, xDest, yDest, w, hgt, d.px.data(), d.width, d.height, xSrc, top, w, hgt,
                  SRCCOPY);
  return int(count);
}

int StretchDIBits(HDC h, int xd, int yd, int dw, int dh, int xs, int ys, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  DC* dc = DcOf(h);
  if (!dc || sw <= 0 || sh <= 0) return 0;
  Dib d;
  if (!DecodeDib(info, bits, usage, d)) return 0;
  // The source origin of a bottom-up image is its lower-left corner.
  int top = d.topDown ? ys : d.height - ys - sh;
  if (!BlitColorBuffer(dc, xd, yd, dw, dh, d.px.data(), d.width, d.height, xs, top, sw, sh, rop))
    return 0;
  // The result counts source rows, not the rows drawn after stretching.
  return sh;
}

// ---- icons

namespace {

// Locates the parts of a header, colour table and pixels stored back to back. The results point
// into `data`, and `avail` is what remains for pixels. The header is read through a copy because
// `data` may be unaligned.
bool PackedDibLayout(const void* data, size_t size, const BITMAPINFO*& info, const BYTE*& bits,
                     size_t& avail) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof h || h.biSize > size) return false;
  size_t entry = 4;
  // For example, a 40-byte header at 4 bits with biClrUsed = 0 puts the pixels at 40 + 16 * 4 =
  // 104.
  size_t offset = size_t(h.biSize) + DibColors(h) * entry;
  // DibColors would cut such a count to the full table, and the offset would then no longer match
  // the count the header states.
  if (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)) return false;
  if (offset > size) return false;
  info = static_cast<const BITMAPINFO*>(data);
  bits = static_cast<const BYTE*>(data) + offset;
  avail = size - offset;
  return true;
}

// Both vectors must hold w * h entries, since drawing indexes them alike. The handle is 0 when the
// table is full.
HICON NewIcon(int w, int h, std::vector<uint32_t> andMask, std::vector<uint32_t> image) {
  auto icon = std::make_unique<Icon>();
  icon->width = w;
  icon->height = h;
  icon->andMask = std::move(andMask);
  icon->image = std::move(image);
  return HICON(Insert(std::move(icon)));
}

}  // namespace

namespace platform {

// The surface is built on the bitmap's own pixel storage, so it must not outlive the bitmap. Rows
// have no padding, hence the width serves as the stride too.
bool BitmapSurface(HBITMAP bitmap, Surface& out, bool* mono) {
  Bitmap* b = BitmapOf(WORD(bitmap));
  if (!b) return false;
  out = Surface{b->px.data(), b->width, b->height, b->width};
  if (mono) *mono = b->mono;
  return true;
}

HBITMAP CreateBitmapFromPackedDIB(const void* data, size_t size) {
  const BITMAPINFO* info;
  const BYTE* bits;
  size_t avail;
  if (!PackedDibLayout(data, size, info, bits, avail)) return HBITMAP();
  // The header may sit unaligned inside a resource; decode from an aligned copy.
  std::vector<BYTE> copy(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  info = reinterpret_cast<const BITMAPINFO*>(copy.data());
  // Moves the pointer to the same offset within the copy.
  bits = copy.data() + (bits - static_cast<const BYTE*>(data));
  Dib d;
  if (!DecodeDib(info, bits, DIB_RGB_COLORS, d, avail)) return HBITMAP();
  HBITMAP handle;
  // A black-and-white image stays one bit deep, as the platform loads such bitmaps.
  Bitmap* b = NewBitmap(d.width, d.height, d.blackWhite, &handle);
  if (!b) return HBITMAP();
  StoreDib(b, d, 0);
  return handle;
}

HICON CreateIconFromPackedDIB(const void* data, size_t size) {
  const BITMAPINFO* info;
  const BYTE* bits;
  size_t avail;
  if (!PackedDibLayout(data, size, info, bits, avail)) return HICON();
  std::vector<BYTE> copy(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
  bits = copy.data() + (bits - static_cast<const BYTE*>(data));
  // The stated height covers the colour image and the mask together, so it must be even; top-down
  // icons are refused.
  if (hdr->biHeight <= 0 || (hdr->biHeight & 1) || hdr->biWidth <= 0) return HICON();
  int w = hdr->biWidth, h = hdr->biHeight / 2;
  // Halved in the private copy, so that DecodeDib reads the colour image only: a stated 32 x 64 is
  // decoded as 32 x 32.
  hdr->biHeight = h;
  Dib image;
  if (!DecodeDib(reinterpret_cast<const BITMAPINFO*>(copy.data()), bits, DIB_RGB_COLORS, image,
                 avail))
    return HICON();
  size_t xorBytes = DibStride(w, hdr->biBitCount) * size_t(h);
  size_t maskStride = DibStride(w, 1);
  // DecodeDib has already checked that the colour rows fit in `avail`, so the subtraction cannot
  // wrap. At 32 x 32 and 4 bits they take 512 bytes and the mask another 128.
  if (avail - xorBytes < maskStride * size_t(h)) return HICON();
  const BYTE* mask = bits + xorBytes;
  std::vector<uint32_t> andMask(size_t(w) * size_t(h));
  for (int r = 0; r < h; ++r) {
    const BYTE* row = mask + size_t(r) * maskStride;
    // The mask is stored bottom-up like the image and is turned the same way, so that both share
    // one index.
    int y = h - 1 - r;
    for (int x = 0; x < w; ++x)
      andMask[size_t(y) * size_t(w) + size_t(x)] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0;
  }
  return NewIcon(w, h, std::move(andMask), std::move(image.px));
}

}  // namespace platform

HICON CreateIcon(HINSTANCE, int w, int h, BYTE planes, BYTE bpp, const void* andBits,
                 const void* xorBits) {
  if (w <= 0 || h <= 0 || w > 256 || h > 256 || !andBits || !xorBits) return HICON();
  int depth = planes * bpp;
  if (planes != 1 && depth != 1) return HICON();
  std::vector<uint32_t> andMask(size_t(w) * size_t(h)), image(size_t(w) * size_t(h));
  // The mask is one bit deep whatever the image's depth, so each has its own stride.
  if (!ReadDeviceBits(w, h, 1, static_cast<const BYTE*>(andBits), DeviceStride(w, 1), true, andMask) ||
      !ReadDeviceBits(w, h, depth, static_cast<const BYTE*>(xorBits), DeviceStride(w, depth), false,
                      image))
    return HICON();
  return NewIcon(w, h, std::move(andMask), std::move(image));
}

BOOL DestroyIcon(HICON icon) {
  // The kind is checked first, so a bitmap's or pen's handle passed here is not erased.
  if (!As<Icon>(WORD(icon), Kind::Icon)) return FALSE;
  Erase(WORD(icon));
  return TRUE;
}

bool platform::IconPixels(HICON icon, int& width, int& height, std::vector<uint32_t>& argb) {
  Icon* ic = As<Icon>(WORD(icon), Kind::Icon);
  if (!ic) return false;
  width = ic->width;
  height = ic->height;
  argb.resize(ic->image.size());
  // A masked pixel whose image is not black would invert the screen; no desktop can show
  // that, so it is left out too.
  for (size_t i = 0; i < argb.size(); ++i)
    argb[i] = ic->andMask[i] ? 0 : (0xFF000000u | (ic->image[i] & 0xFFFFFF));
  return true;
}

BOOL DrawIcon(HDC h, int x, int y, HICON icon) {
  DC* dc = DcOf(h);
  Icon* ic = As<Icon>(WORD(icon), Kind::Icon);
  if (!dc || !ic) return FALSE;
  Target t = TargetOf(dc);
  // A context with no pixels to draw into counts as success.
  if (!t.px) return TRUE;
  POINT p = ToTarget(dc, x, y);
  RECT r{p.x, p.y, p.x + ic->width, p.y + ic->height};
  // The clip rectangles are disjoint, which matters here: a pixel visited twice would be inverted
  // twice and end up unchanged.
  for (const RECT& c : dc->clip) {
    RECT rr = Intersect(r, c);
    for (int yy = rr.top; yy < rr.bottom; ++yy) {
      uint32_t* d = t.px + size_t(yy) * size_t(t.stride);
      // Counted from the icon's unclipped corner, so a partly hidden icon still shows the right
      // part.
      size_t srow = size_t(yy - p.y) * size_t(ic->width);
      for (int xx = rr.left; xx < rr.right; ++xx) {
        size_t i = srow + size_t(xx - p.x);
        uint32_t img = ic->image[i];
        if (t.mono) img = MonoOf(platform::ColorFromPixel(img));
        // The mask keeps or clears the screen, then the image is XORed in: mask 0 shows the image,
        // a white mask with black image leaves the screen, and white with white inverts it.
        d[xx] = ((d[xx] & ic->andMask[i]) ^ img) & 0xFFFFFF;
      }
    }
  }
  return TRUE;
}
