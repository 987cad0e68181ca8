// Parsers of the dialog, menu and accelerator templates. The layouts are the platform's
// 16-bit ones, which tools/rc writes; every read is checked against the end.
#include <cstring>

#include "resource_templates.h"

namespace platform::res {
namespace {

// Turns the bytes of dialog, menu and accelerator templates into the structures of the header.
// Each parser sets up a Reader over the block and takes fields strictly in stored order, giving up
// at the first read that fails. Menus recurse through ParseMenuItems, one call for each popup
// level, and share the same Reader, so a submenu's items are consumed before its parent's next
// sibling.
constexpr WORD kPopup = 0x0010;
constexpr WORD kEnd = 0x0080;
constexpr WORD kSeparator = 0x0800;
// kEnd is left out because it marks the last item of a list and says nothing about the item
// itself.
constexpr WORD kItemFlags = 0x0001 | 0x0002 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0800 | 0x4000;
constexpr DWORD kSetFont = 0x40;  // DS_SETFONT
constexpr int kMaxMenuDepth = 16;
constexpr size_t kMaxText = 4096;

// pos_ never passes size_, and null data counts as size 0, so reads of it fail. A failed read may
// already have moved pos_, as when Dword gets only its low half, so parsing cannot resume after
// one.
class Reader {
 public:
  Reader(const void* data, size_t size) : p_(static_cast<const unsigned char*>(data)), size_(data ? size : 0) {}
  bool Byte(BYTE& v) {
    if (pos_ + 1 > size_) return false;
    v = p_[pos_++];
    return true;
  }
  bool Word(WORD& v) {
    if (pos_ + 2 > size_) return false;
    // Low byte first: 0x34 0x12 reads as 0x1234.
    v = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool Short(int& v) {
    WORD w;
    if (!Word(w)) return false;
    // Going through 16 signed bits keeps negative coordinates: 0xFFFF becomes -1.
    v = static_cast<int16_t>(w);
    return true;
  }
  bool Dword(DWORD& v) {
    WORD lo, hi;
    if (!Word(lo) || !Word(hi)) return false;
    v = lo | (static_cast<DWORD>(hi) << 16);
    return true;
  }
  bool String(std::string& s) {
    // The NUL must lie inside the data; a text running to the end without one is refused.
    const void* end = pos_ < size_ ? std::memchr(p_ + pos_, 0, size_ - pos_) : nullptr;
    if (!end) return false;
    const size_t n = static_cast<size_t>(static_cast<const unsigned char*>(end) - (p_ + pos_));
    if (n > kMaxText) return false;
    s.assign(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n + 1;
    return true;
  }
  // A name or an ordinal (0xFF and a WORD, written "#n").
  bool NameOrOrdinal(std::string& s) {
    if (pos_ < size_ && p_[pos_] == 0xFF) {
      ++pos_;
      WORD id;
      if (!Word(id)) return false;
      s = "#" + std::to_string(id);
      return true;
    }
    return String(s);
  }
  bool Skip(size_t n) {
    // Comparing with what is left, rather than adding n to pos_, cannot overflow.
    if (n > size_ - pos_) return false;
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == size_; }

 private:
  const unsigned char* p_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads one list up to and including the item marked kEnd. A popup stores no id; its children
// follow its text directly. The depth limit keeps nested input from exhausting the stack.
bool ParseMenuItems(Reader& r, std::vector<MenuItem>& out, int depth) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    WORD flags;
    if (!r.Word(flags)) return false;
    MenuItem item{};
    if (!(flags & kPopup) && !r.Word(item.id)) return false;
    if (!r.String(item.text)) return false;
    item.flags = flags & kItemFlags;
    // A separator is stored as an item with id 0 and no text, so the flag is added here.
    if (!(flags & kPopup) && item.id == 0 && item.text.empty()) item.flags |= kSeparator;
    if (flags & kPopup) {
      item.id = 0;
      if (!ParseMenuItems(r, item.children, depth + 1)) return false;
    }
    out.push_back(std::move(item));
    // This tests the popup's own mark, read before its children; their list ended on a mark of its
    // own.
    if (flags & kEnd) return true;
  }
}

}  // namespace

// On false, out holds whatever was read up to the failure, so it counts only after true.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out) {
  out = DialogTemplate{};
  Reader r(data, size);
  BYTE count;
  if (!r.Dword(out.style) || !r.Byte(count) || !r.Short(out.x) || !r.Short(out.y) ||
      !r.Short(out.cx) || !r.Short(out.cy))
    return false;
  if (!r.NameOrOrdinal(out.menu) || !r.String(out.className) || !r.String(out.caption)) return false;
  if (out.style & kSetFont) {
    if (!r.Word(out.pointSize) || !r.String(out.faceName)) return false;
  }
  static const char* const kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (int i = 0; i < count; ++i) {
    DialogItem item{};
    if (!r.Short(item.x) || !r.Short(item.y) || !r.Short(item.cx) || !r.Short(item.cy) ||
        !r.Word(item.id) || !r.Dword(item.style))
      return false;
    BYTE kind;
    // A copy of the reader looks at the first byte without consuming it. From 0x80 up it indexes
    // kClasses, so 0x81 is "EDIT"; below that it begins a class name, which String must read
    // whole.
    Reader peek = r;
    if (!peek.Byte(kind)) return false;
    if (kind >= 0x80) {
      if (kind > 0x85) return false;
      item.className = kClasses[kind - 0x80];
      r.Skip(1);
    } else if (!r.String(item.className)) {
      return false;
    }
    BYTE extra;
    // The last byte of an item counts extra data bytes, which are passed over.
    if (!r.NameOrOrdinal(item.text) || !r.Byte(extra) || !r.Skip(extra)) return false;
    out.items.push_back(std::move(item));
  }
  return true;
}

bool ParseMenuTemplate(const void* data, size_t size, std::vector<MenuItem>& out) {
  out.clear();
  Reader r(data, size);
  WORD version, offset;
  // offset is the number of further header bytes to pass over before the first item.
  if (!r.Word(version) || !r.Word(offset) || version != 0 || !r.Skip(offset)) return false;
  if (r.AtEnd()) return true;  // an empty menu
  if (!ParseMenuItems(r, out, 0)) {
    out.clear();
    return false;
  }
  return true;
}

bool ParseAcceleratorTable(const void* data, size_t size, std::vector<AccelEntry>& out) {
  out.clear();
  Reader r(data, size);
  for (;;) {
    BYTE flags;
    AccelEntry e{};
    // Only an entry with the end mark finishes the table, so empty data or a missing mark fails
    // and discards the entries already read.
    if (!r.Byte(flags) || !r.Word(e.key) || !r.Word(e.cmd)) {
      out.clear();
      return false;
    }
    e.fVirt = flags & 0x1F;
    out.push_back(e);
    if (flags & 0x80) return true;
  }
}

}  // namespace platform::res
