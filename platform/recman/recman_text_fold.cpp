// The words of Windows-1252 text as the text index holds them (RecmanFoldWords).
#include <algorithm>
#include <array>
#include <string>

#include "recman_keys.h"
#include "recman_text.h"

namespace {

// What each byte stands for in a word: its folded letters, or nothing for a byte that
// separates words.
struct FoldTable {
  std::array<const char*, 256> to{};
  FoldTable() {
    static const char* const kLetters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                             "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                             "s", "t", "u", "v", "w", "x", "y", "z"};
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int c = 0; c < 26; ++c) to['a' + c] = to['A' + c] = kLetters[c];
    for (int c = 0; c < 10; ++c) to['0' + c] = kDigits[c];
    auto set = [&](int from, int last, const char* folded) {
      for (int c = from; c <= last; ++c) to[c] = folded;
    };
    set(0x83, 0x83, "f");   // ƒ
    set(0x8A, 0x8A, "s");   // Š
    set(0x8C, 0x8C, "oe");  // Œ
    set(0x8E, 0x8E, "z");   // Ž
    set(0x9A, 0x9A, "s");   // š
    set(0x9C, 0x9C, "oe");  // œ
    set(0x9E, 0x9E, "z");   // ž
    set(0x9F, 0x9F, "y");   // Ÿ
    set(0xAA, 0xAA, "a");   // ª
    set(0xBA, 0xBA, "o");   // º
    for (int upper : {0x00, 0x20}) {  // capitals, then small letters
      set(0xC0 + upper, 0xC5 + upper, "a");
      set(0xC6 + upper, 0xC6 + upper, "ae");
      set(0xC7 + upper, 0xC7 + upper, "c");
      set(0xC8 + upper, 0xCB + upper, "e");
      set(0xCC + upper, 0xCF + upper, "i");
      set(0xD0 + upper, 0xD0 + upper, "d");
      set(0xD1 + upper, 0xD1 + upper, "n");
      set(0xD2 + upper, 0xD6 + upper, "o");
      set(0xD8 + upper, 0xD8 + upper, "o");
      set(0xD9 + upper, 0xDC + upper, "u");
      set(0xDD + upper, 0xDD + upper, "y");
      set(0xDE + upper, 0xDE + upper, "th");
    }
    set(0xDF, 0xDF, "ss");  // ß
    set(0xFF, 0xFF, "y");   // ÿ
    // × and ÷ sit among the letters but are none.
    to[0xD7] = to[0xF7] = nullptr;
  }
};

}  // namespace

std::string RecmanFoldWords(const char* text, size_t length) {
  static const FoldTable table;
  std::string words;
  if (!text) return words;
  words.reserve(length);
  bool inWord = false;
  for (size_t i = 0; i < length && text[i] != 0; ++i) {
    const char* folded = table.to[static_cast<unsigned char>(text[i])];
    if (!folded) {
      inWord = false;
      continue;
    }
    if (!inWord && !words.empty()) words += ' ';
    words += folded;
    inWord = true;
  }
  return words;
}

std::string recman::RecordWords(const FileLayout& layout, const uint8_t* record, size_t length) {
  std::string words;
  for (const TextField& t : layout.texts) {
    if (t.offset >= length) continue;  // a short record stores none of it
    size_t n = std::min<size_t>(t.length, length - t.offset);
    std::string w = RecmanFoldWords(reinterpret_cast<const char*>(record) + t.offset, n);
    if (w.empty()) continue;
    if (!words.empty()) words += ' ';
    words += w;
  }
  return words;
}
