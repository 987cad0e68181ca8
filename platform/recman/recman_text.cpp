// The text index's calls: the checks of the caller's values, then the engine of the open
// file the block names (recman_engine.h), as BTRCALL reaches it.
#include "recman_text.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "recman.h"
#include "recman_engine.h"
#include "recman_keys.h"

using namespace recman;

namespace {

// Sorting brings repeated words together so that unique can drop them: "meet cafe meet" gives
// {"cafe", "meet"}. Their order carries no meaning, as every word is needed wherever it stands.
std::vector<std::string> Split(const std::string& folded) {
  std::vector<std::string> words;
  std::istringstream in(folded);
  for (std::string w; in >> w;) words.push_back(w);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// Whether key definition text is a whole definition (it has statements besides `text`).
bool Whole(const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Without a '#' find returns npos and the whole line is kept. A blank line or one with only a
    // remark yields no first word and so decides nothing.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string first;
    if (words >> first && first != "text") return true;
  }
  return false;
}

// Takes the layout by value, so the caller's keeps its texts. The resulting text serves both as a
// base to parse against and as the form in which two layouts are compared.
std::string WithoutTexts(FileLayout layout) {
  layout.texts.clear();
  return LayoutToText(layout);
}

}  // namespace

int16_t RecmanFindText(void* positionBlock, const char* words, int8_t equalKey, const void* equalValue,
                       uint8_t equalLength, int8_t resultKey, std::vector<std::string>& results) {
  // Emptied before any check and filled only at the very end, so a failed call leaves no results.
  results.clear();
  if (!words || !equalValue) return B_INVALID_OPERATION;
  const std::vector<std::string> query = Split(RecmanFoldWords(words, std::strlen(words)));
  return OnOpenFile(positionBlock, [&](FileEngine& e) -> int16_t {
    const FileLayout& layout = e.Layout();
    const KeyDef* equal = layout.Find(equalKey);
    const KeyDef* result = layout.Find(resultKey);
    if (!equal || !result) return B_INVALID_KEY_NUMBER;
    // EncodeKey is given no length for the caller's value, so this test has to come before it to
    // keep the read inside the buffer.
    if (equalLength < equal->RawLength()) return B_KEY_BUFFER_TOO_SHORT;
    if (query.empty()) return B_INVALID_OPERATION;
    uint8_t value[kMaxEncodedKey];
    size_t length = EncodeKey(*equal, static_cast<const uint8_t*>(equalValue), value);
    // A folded key's stored form has lost the caller's case: its value comes from the record.
    const bool fromRecord = !KeyDecodes(*result);
    std::vector<FileEngine::TextMatch> found;
    int16_t st = e.FindText(query, *equal, value, length, *result, fromRecord, found);
    if (st != B_OK) return st;
    // Records with equal keys are ordered by id, which makes the order of the results the same on
    // every call.
    const auto before = [](const FileEngine::TextMatch& a, const FileEngine::TextMatch& b) {
      int c = CompareEncoded(a.key.data(), a.key.size(), b.key.data(), b.key.size());
      return c != 0 ? c < 0 : a.id < b.id;
    };
    // An engine may hand them over in the key's order already (read from its index).
    if (!std::is_sorted(found.begin(), found.end(), before)) std::sort(found.begin(), found.end(), before);
    // Collected apart from `results`, so that a key that fails to decode halfway does not hand
    // back part of the list.
    std::vector<std::string> out;
    out.reserve(found.size());
    // One buffer of the key's raw length serves every match; push_back copies it each time.
    std::string raw(result->RawLength(), '\0');
    uint8_t* r = reinterpret_cast<uint8_t*>(raw.data());
    for (const FileEngine::TextMatch& m : found) {
      if (fromRecord) ExtractKey(*result, m.record.data(), m.record.size(), r);
      else if (!DecodeKey(*result, m.key.data(), m.key.size(), r)) return B_NOT_A_RECORD_FILE;
      out.push_back(raw);
    }
    results = std::move(out);
    return B_OK;
  });
}

int16_t RecmanMatchText(void* positionBlock, const char* words, int8_t resultKey,
                        const std::vector<std::string>& candidates, std::vector<bool>& matches) {
  // Sized before the checks, so the caller finds one flag per candidate, all false, even when the
  // call fails.
  matches.assign(candidates.size(), false);
  if (!words) return B_INVALID_OPERATION;
  const std::vector<std::string> query = Split(RecmanFoldWords(words, std::strlen(words)));
  return OnOpenFile(positionBlock, [&](FileEngine& e) -> int16_t {
    const KeyDef* result = e.Layout().Find(resultKey);
    if (!result) return B_INVALID_KEY_NUMBER;
    std::vector<std::vector<uint8_t>> encoded;
    encoded.reserve(candidates.size());
    for (const std::string& c : candidates) {
      // A single short candidate fails the whole call before its bytes are encoded, since
      // EncodeKey cannot see where they end.
      if (c.size() < result->RawLength()) return B_KEY_BUFFER_TOO_SHORT;
      uint8_t value[kMaxEncodedKey];
      const size_t length = EncodeKey(*result, reinterpret_cast<const uint8_t*>(c.data()), value);
      encoded.emplace_back(value, value + length);
    }
    if (query.empty()) return B_INVALID_OPERATION;
    // No candidates means that the answer is complete already, and the engine is not asked.
    if (encoded.empty()) return B_OK;
    std::vector<size_t> matched;
    const int16_t st = e.MatchText(query, *result, encoded, matched);
    if (st != B_OK) return st;
    // The engine answers with positions in `encoded`, which has the same order as `candidates`, so
    // each position is also that of the flag.
    for (size_t i : matched)
      if (i < matches.size()) matches[i] = true;
    return B_OK;
  });
}

int16_t RecmanTextIndexState(void* positionBlock, bool& present, uint64_t& built, uint64_t& total) {
  // Set before the file is looked up, so a bad position block leaves definite values.
  present = false;
  built = total = 0;
  return OnOpenFile(positionBlock, [&](FileEngine& e) { return e.TextState(present, built, total); });
}

int16_t RecmanAddTextIndex(void* positionBlock, const char* definitionText) {
  if (!definitionText) return B_INVALID_OPERATION;
  const std::string text = definitionText;
  return OnOpenFile(positionBlock, [&](FileEngine& e) -> int16_t {
    const std::string file = WithoutTexts(e.Layout());
    // Text lines alone are read against the file's own record and keys.
    FileLayout wanted;
    std::string error;
    // With `text 10 40` alone, Whole is false and the line is parsed after the file's own
    // definitions. A whole definition is parsed by itself, and its record and keys must then give
    // exactly the text the file's do. Either way at least one text field has to come out.
    if (!ParseKeyDefinitions(Whole(text) ? text : file + text, wanted, error) || wanted.texts.empty() ||
        WithoutTexts(wanted) != file)
      return B_BAD_KEY_DEFINITION;
    return e.AddTextIndex(wanted.texts);
  });
}

int16_t RecmanBuildTextIndex(void* positionBlock, uint64_t& built, uint64_t& total) {
  // Both start at 0, so a failed call can leave them equal: a caller has to look at the status
  // before taking built == total as the end.
  built = total = 0;
  return OnOpenFile(positionBlock, [&](FileEngine& e) { return e.BuildTextIndex(built, total); });
}
