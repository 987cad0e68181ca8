/*
 * Turns a text description of a record file into a checked layout, and turns key values taken from
 * records into byte strings and back. ParseKeyDefinitions builds the layout, sorts it and passes
 * it to ValidateLayout; LayoutToText writes it in the same language. The key functions rely on the
 * limits checked there, since they take plain pointers and test no buffer sizes. From a record,
 * ExtractKey lays the segments side by side, EncodeKey makes them sortable and CompareEncoded
 * gives their order; DecodeKey goes the other way. No state is kept between calls.
 */
#include "recman_keys.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace recman {

namespace {

// Windows-1252 letters folded to upper case, so that case-insensitive keys sort and
// match "müller" with "MÜLLER". ß, ÷ and ÿ's missing partner in Latin-1 are handled apart.
uint8_t FoldCase(uint8_t c) {
  // No branch turns a non-zero byte into 0, and EncodeKey needs that because 0 ends an encoded
  // string. For example 0xFC (ü) becomes 0xDC (Ü).
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 0x20);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<uint8_t>(c - 0x10);  // š œ ž
  if (c == 0xFF) return 0x9F;                                                     // ÿ
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 0x20);
  return c;
}

// Splits at any whitespace, so indentation and the '\r' of a CRLF line end vanish; a blank line
// gives an empty vector.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Accepts plain decimal digits only: a sign, a space or a hex prefix fails. `value` is also
// overwritten when the number is out of range, so use it only after true.
bool ParseNumber(const std::string& s, long min, long max, long& value) {
  // Nine digits are at most 999999999, which fits a 32-bit long, so std::stol below cannot throw
  // for overflow.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  value = std::stol(s);
  return value >= min && value <= max;
}

}  // namespace

size_t KeyDef::RawLength() const {
  size_t n = 0;
  for (const Segment& s : segments) n += s.length;
  return n;
}

// Only a zstring can grow, by its terminator: a zstring of 10 and a uint of 4 are 14 bytes raw and
// at most 15 encoded.
size_t KeyDef::EncodedLimit() const {
  size_t n = 0;
  for (const Segment& s : segments) n += s.length + (s.type == SegmentType::ZString ? 1 : 0);
  return n;
}

// The pointer leads into `keys` and is good only until that vector changes; nullptr when no key
// has the number.
const KeyDef* FileLayout::Find(int number) const {
  for (const KeyDef& k : keys)
    if (k.number == number) return &k;
  return nullptr;
}

// Segment order counts, as it decides the sort order: the same segments in another order make a
// different key.
bool SameKey(const KeyDef& a, const KeyDef& b) {
  if (a.number != b.number || a.unique != b.unique || a.segments.size() != b.segments.size()) return false;
  for (size_t i = 0; i < a.segments.size(); ++i) {
    const Segment& x = a.segments[i];
    const Segment& y = b.segments[i];
    if (x.offset != y.offset || x.length != y.length || x.type != y.type || x.descending != y.descending ||
        x.nocase != y.nocase)
      return false;
  }
  return true;
}

// Works in two passes: first every key of `opened` must still be there unchanged, then the keys
// with new numbers are collected. On false `added` is empty, as nothing is pushed before the first
// pass ends.
bool KeysAdded(const FileLayout& opened, const FileLayout& now, std::vector<KeyDef>& added) {
  added.clear();
  for (const KeyDef& k : opened.keys) {
    const KeyDef* there = now.Find(k.number);
    if (!there || !SameKey(*there, k)) return false;
  }
  for (const KeyDef& k : now.keys)
    if (!opened.Find(k.number)) added.push_back(k);
  return true;
}

// These are the words ParseKeyDefinitions accepts, so text from LayoutToText can be parsed again;
// a new type needs its word in both places.
const char* SegmentTypeName(SegmentType type) {
  switch (type) {
    case SegmentType::ZString: return "zstring";
    case SegmentType::UInt: return "uint";
    case SegmentType::AutoInc: return "autoinc";
    case SegmentType::Date: return "date";
    case SegmentType::Time: return "time";
  }
  // Reached only by a value outside the enum, such as one cast from a number.
  return "?";
}

// Stops at the first broken rule and describes it in `error`, which is left alone on success. Keys
// must already be in ascending number order and texts in ascending offset order;
// ParseKeyDefinitions sorts both before calling.
bool ValidateLayout(const FileLayout& layout, std::string& error) {
  if (layout.minLength < 1 || layout.minLength > layout.maxLength) {
    error = "record lengths must satisfy 1 <= min <= max <= 65535";
    return false;
  }
  if (layout.fixed && layout.minLength != layout.maxLength) {
    error = "a fixed record has one length";
    return false;
  }
  if (layout.keys.empty()) {
    error = "a record file needs at least one key";
    return false;
  }
  // Starting at -1 lets key 0 pass; after that each number must exceed the one before, which rules
  // out duplicates and disorder in one test.
  int previous = -1;
  for (const KeyDef& k : layout.keys) {
    std::string where = "key " + std::to_string(k.number) + ": ";
    if (k.number < 0 || k.number > 127) {
      error = where + "key numbers run from 0 to 127";
      return false;
    }
    if (k.number <= previous) {
      error = where + "defined twice or out of order";
      return false;
    }
    previous = k.number;
    if (k.segments.empty()) {
      error = where + "has no segments";
      return false;
    }
    for (const Segment& s : k.segments) {
      if (s.length == 0) {
        error = where + "a segment has length 0";
        return false;
      }
      // Measured against the shortest record, so every record of legal length holds the whole key:
      // offset 10 with length 5 needs a minimum of 15 bytes.
      if (static_cast<size_t>(s.offset) + s.length > layout.minLength) {
        error = where + "segment at " + std::to_string(s.offset) + " length " +
                std::to_string(s.length) + " lies outside the shortest record (" +
                std::to_string(layout.minLength) + " bytes)";
        return false;
      }
      switch (s.type) {
        case SegmentType::UInt:
        case SegmentType::AutoInc:
          if (s.length != 1 && s.length != 2 && s.length != 4 && s.length != 8) {
            error = where + std::string(SegmentTypeName(s.type)) + " segments are 1, 2, 4 or 8 bytes";
            return false;
          }
          break;
        case SegmentType::Date:
        case SegmentType::Time:
          if (s.length != 4) {
            error = where + std::string(SegmentTypeName(s.type)) + " segments are 4 bytes";
            return false;
          }
          break;
        case SegmentType::ZString: break;
      }
      if (s.nocase && s.type != SegmentType::ZString) {
        error = where + "nocase applies to zstring segments only";
        return false;
      }
    }
    // RecordKey extracts into a buffer of 256 bytes and depends on this limit.
    if (k.RawLength() > 255) {
      error = where + "key value longer than 255 bytes";
      return false;
    }
    if (k.EncodedLimit() > kMaxEncodedKey) {
      error = where + "key too long for a position block (at most " +
              std::to_string(kMaxEncodedKey) + " bytes, one more per zstring segment)";
      return false;
    }
  }
  for (size_t i = 0; i < layout.texts.size(); ++i) {
    const TextField& t = layout.texts[i];
    std::string where = "text " + std::to_string(t.offset) + ": ";
    // Unlike key segments, a text field may reach past minLength, up to maxLength.
    if (t.length == 0 || static_cast<size_t>(t.offset) + t.length > layout.maxLength) {
      error = where + "the field must lie inside the longest record (" + std::to_string(layout.maxLength) +
              " bytes)";
      return false;
    }
    // Comparing neighbours is enough because of the ascending order; fields may touch, so 10
    // length 5 followed by offset 15 passes.
    if (i > 0 && layout.texts[i - 1].offset + layout.texts[i - 1].length > t.offset) {
      error = where + "overlaps another text field";
      return false;
    }
  }
  // One auto-increment counter per field: every segment naming the field must agree.
  for (const KeyDef& a : layout.keys)
    for (const Segment& s : a.segments)
      if (s.type == SegmentType::AutoInc)
        for (const KeyDef& b : layout.keys)
          for (const Segment& t : b.segments) {
            // Both ranges exclude their end. With an autoinc at 0 length 4, a segment at 4 does
            // not overlap, a uint at 0 length 4 shares the field, and a uint at 2 length 2 is
            // refused. A segment compared with itself passes.
            bool overlap = t.offset < s.offset + s.length && s.offset < t.offset + t.length;
            if (overlap && (t.offset != s.offset || t.length != s.length ||
                            (t.type != SegmentType::AutoInc && t.type != SegmentType::UInt))) {
              error = "key " + std::to_string(b.number) +
                      ": overlaps the auto-increment field at " + std::to_string(s.offset);
              return false;
            }
          }
  return true;
}

// Reads one statement per line into a local layout and copies it to `out` only after validation,
// so a failure leaves `out` as it was. Syntax errors name the line; errors from ValidateLayout
// name the key or text field instead.
bool ParseKeyDefinitions(const std::string& text, FileLayout& out, std::string& error) {
  FileLayout layout;
  bool haveRecord = false;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string where = "line " + std::to_string(lineNumber) + ": ";
    // A '#' starts a comment anywhere in a line, and a line with nothing else is skipped but still
    // counted.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    long a = 0, b = 0;
    if (w[0] == "record") {
      if (haveRecord) {
        error = where + "record given twice";
        return false;
      }
      if (w.size() == 3 && w[1] == "fixed" && ParseNumber(w[2], 1, 65535, a)) {
        layout.fixed = true;
        layout.minLength = layout.maxLength = static_cast<uint16_t>(a);
      } else if (w.size() == 4 && w[1] == "variable" && ParseNumber(w[2], 1, 65535, a) &&
                 ParseNumber(w[3], 1, 65535, b) && a <= b) {
        layout.fixed = false;
        layout.minLength = static_cast<uint16_t>(a);
        layout.maxLength = static_cast<uint16_t>(b);
      } else {
        error = where + "expected 'record fixed LENGTH' or 'record variable MIN MAX' (1..65535)";
        return false;
      }
      haveRecord = true;
    } else if (w[0] == "key") {
      if (w.size() != 3 || !ParseNumber(w[1], 0, 127, a) ||
          (w[2] != "unique" && w[2] != "duplicates")) {
        error = where + "expected 'key NUMBER unique|duplicates' (0..127)";
        return false;
      }
      // Caught here so that the message can name the line; ValidateLayout would find it only after
      // sorting.
      if (layout.Find(static_cast<int>(a))) {
        error = where + "key " + w[1] + " defined twice";
        return false;
      }
      KeyDef k;
      k.number = static_cast<int>(a);
      k.unique = w[2] == "unique";
      layout.keys.push_back(k);
    } else if (w[0] == "segment") {
      if (layout.keys.empty()) {
        error = where + "segment before any key";
        return false;
      }
      if (w.size() < 4 || !ParseNumber(w[1], 0, 65535, a) || !ParseNumber(w[2], 1, 65535, b)) {
        error = where + "expected 'segment OFFSET LENGTH TYPE [descending] [nocase]'";
        return false;
      }
      Segment s;
      s.offset = static_cast<uint16_t>(a);
      s.length = static_cast<uint16_t>(b);
      if (w[3] == "zstring") s.type = SegmentType::ZString;
      else if (w[3] == "uint") s.type = SegmentType::UInt;
      else if (w[3] == "autoinc") s.type = SegmentType::AutoInc;
      else if (w[3] == "date") s.type = SegmentType::Date;
      else if (w[3] == "time") s.type = SegmentType::Time;
      else {
        error = where + "unknown segment type '" + w[3] + "'";
        return false;
      }
      // Flags may come in any order, and repeating one changes nothing.
      for (size_t i = 4; i < w.size(); ++i) {
        if (w[i] == "descending") s.descending = true;
        else if (w[i] == "nocase") s.nocase = true;
        else {
          error = where + "unknown segment flag '" + w[i] + "'";
          return false;
        }
      }
      // A segment belongs to the key statement most recently read, and segments keep the order of
      // the text. This relies on `keys` staying unsorted until all lines are read.
      layout.keys.back().segments.push_back(s);
    } else if (w[0] == "text") {
      if (w.size() != 3 || !ParseNumber(w[1], 0, 65535, a) || !ParseNumber(w[2], 1, 65535, b)) {
        error = where + "expected 'text OFFSET LENGTH'";
        return false;
      }
      layout.texts.push_back({static_cast<uint16_t>(a), static_cast<uint16_t>(b)});
    } else {
      error = where + "unknown statement '" + w[0] + "'";
      return false;
    }
  }
  if (!haveRecord) {
    error = "no 'record' statement";
    return false;
  }
  // Keys and texts may be written in any order; ValidateLayout refuses them unless they ascend.
  std::sort(layout.keys.begin(), layout.keys.end(),
            [](const KeyDef& x, const KeyDef& y) { return x.number < y.number; });
  std::sort(layout.texts.begin(), layout.texts.end(),
            [](const TextField& x, const TextField& y) { return x.offset < y.offset; });
  if (!ValidateLayout(layout, error)) return false;
  out = layout;
  return true;
}

// Flags appear only when set and the indentation is for the reader alone, since parsing splits at
// whitespace.
std::string LayoutToText(const FileLayout& layout) {
  std::ostringstream o;
  if (layout.fixed) o << "record fixed " << layout.minLength << "\n";
  else o << "record variable " << layout.minLength << " " << layout.maxLength << "\n";
  for (const KeyDef& k : layout.keys) {
    o << "key " << k.number << (k.unique ? " unique" : " duplicates") << "\n";
    for (const Segment& s : k.segments) {
      o << "  segment " << s.offset << " " << s.length << " " << SegmentTypeName(s.type);
      if (s.descending) o << " descending";
      if (s.nocase) o << " nocase";
      o << "\n";
    }
  }
  for (const TextField& t : layout.texts) o << "text " << t.offset << " " << t.length << "\n";
  return o.str();
}

// `raw` must have room for RawLength() bytes. Each segment fills its full width, so the next one
// starts at a fixed place even when the record is short.
void ExtractKey(const KeyDef& key, const uint8_t* record, size_t recordLength, uint8_t* raw) {
  for (const Segment& s : key.segments) {
    for (size_t i = 0; i < s.length; ++i) {
      size_t at = static_cast<size_t>(s.offset) + i;
      *raw++ = at < recordLength ? record[at] : 0;
    }
  }
}

// `out` needs room for EncodedLimit() bytes. The segments follow one another without separators:
// the fixed types have a known width and a zstring carries its own end, so a bytewise comparison
// settles the first differing segment before it reaches the next.
size_t EncodeKey(const KeyDef& key, const uint8_t* raw, uint8_t* out) {
  uint8_t* start = out;
  for (const Segment& s : key.segments) {
    uint8_t* seg = out;
    switch (s.type) {
      case SegmentType::ZString: {
        // Bytes up to the NUL, then a 0 terminator: no content byte is 0, so a prefix
        // sorts before its extensions and bytes after the NUL take no part.
        for (size_t i = 0; i < s.length && raw[i] != 0; ++i)
          *out++ = s.nocase ? FoldCase(raw[i]) : raw[i];
        *out++ = 0;
        break;
      }
      case SegmentType::UInt:
      case SegmentType::AutoInc:
        // The number 258 lies in a record as 02 01 and is encoded as 01 02, so memcmp meets the
        // most significant byte first.
        for (size_t i = s.length; i-- > 0;) *out++ = raw[i];  // little-endian to big-endian
        break;
      // Reversal puts the year first: 24 December 2023 is 18 0C E7 07 in the record and 07 E7 0C
      // 18 encoded.
      case SegmentType::Date:  // day, month, year (16-bit LE)
        *out++ = raw[3];
        *out++ = raw[2];
        *out++ = raw[1];
        *out++ = raw[0];
        break;
      case SegmentType::Time:  // hundredths, second, minute, hour
        *out++ = raw[3];
        *out++ = raw[2];
        *out++ = raw[1];
        *out++ = raw[0];
        break;
    }
    // The terminator is inverted too, so a prefix comes after its extensions: "A" gives BE FF and
    // "AB" gives BE BD FF.
    if (s.descending)
      for (uint8_t* p = seg; p < out; ++p) *p = static_cast<uint8_t>(~*p);
    // Moves on by the full segment width, however few bytes a zstring contributed.
    raw += s.length;
  }
  return static_cast<size_t>(out - start);
}

// `raw` needs RawLength() bytes and may be partly written when the result is false.
bool DecodeKey(const KeyDef& key, const uint8_t* encoded, size_t length, uint8_t* raw) {
  const uint8_t* in = encoded;
  const uint8_t* end = encoded + length;
  for (const Segment& s : key.segments) {
    // XOR with 0xFF undoes the inversion of a descending segment; XOR with 0 leaves the byte
    // alone.
    uint8_t flip = s.descending ? 0xFF : 0;
    if (s.type == SegmentType::ZString) {
      size_t n = 0;
      for (;; ++n) {
        if (in + n == end) return false;  // no terminator
        uint8_t c = static_cast<uint8_t>(in[n] ^ flip);
        if (c == 0) break;
        // Tested after the terminator, because a string that fills its segment has its 0 at index
        // s.length; any other byte there would be written past the segment.
        if (n == s.length) return false;  // longer than the segment
        raw[n] = c;
      }
      std::memset(raw + n, 0, s.length - n);
      in += n + 1;
    } else {
      // Integers, dates and times are stored with their bytes in reverse order.
      if (static_cast<size_t>(end - in) < s.length) return false;
      for (size_t i = 0; i < s.length; ++i) raw[s.length - 1 - i] = static_cast<uint8_t>(in[i] ^ flip);
      in += s.length;
    }
    raw += s.length;
  }
  // Bytes left over after the last segment make the value invalid.
  return in == end;
}

// Folding cannot be undone: "a" and "A" are stored alike. Callers needing the original bytes of
// such a key must take them from the record.
bool KeyDecodes(const KeyDef& key) {
  return std::none_of(key.segments.begin(), key.segments.end(), [](const Segment& s) { return s.nocase; });
}

size_t RecordKey(const KeyDef& key, const uint8_t* record, size_t recordLength, uint8_t* out) {
  uint8_t raw[256];
  ExtractKey(key, record, recordLength, raw);
  return EncodeKey(key, raw, out);
}

int CompareEncoded(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
  size_t n = std::min(aLength, bLength);
  // memcmp is skipped when either value is empty, so a null pointer with length 0 is fine.
  int c = n ? std::memcmp(a, b, n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

// Comparing offsets alone is enough in a validated layout, where segments overlapping an autoinc
// field have its offset and length. The fields come in the order the keys first name them.
std::vector<AutoIncField> AutoIncFields(const FileLayout& layout) {
  std::vector<AutoIncField> out;
  for (const KeyDef& k : layout.keys)
    for (const Segment& s : k.segments)
      if (s.type == SegmentType::AutoInc &&
          std::none_of(out.begin(), out.end(), [&](const AutoIncField& a) { return a.offset == s.offset; }))
        out.push_back({s.offset, s.length});
  return out;
}

uint64_t ReadLE(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  // Goes from the highest byte down: 02 01 gives 1, then 1 * 256 + 2 = 258. More than 8 bytes
  // would push the top ones out.
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// Writes exactly `n` bytes and drops higher ones, so 258 written to one byte leaves 2; compare
// with MaxFor first where that matters.
void WriteLE(uint8_t* p, size_t n, uint64_t v) {
  for (size_t i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// Two bytes give 65535. Eight must be a case of its own, since shifting a 64-bit value by 64 is
// undefined.
uint64_t MaxFor(size_t n) { return n >= 8 ? INT64_MAX : (uint64_t{1} << (8 * n)) - 1; }

}  // namespace recman
