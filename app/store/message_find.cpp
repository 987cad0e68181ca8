#include "message_find.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "recman_text.h"

namespace {

std::vector<std::string> SplitWords(const std::string& folded) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < folded.size()) {
    const size_t end = std::min(folded.find(' ', start), folded.size());
    if (end > start) words.push_back(folded.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Which of the words start a word of the partner's folded name, per partner: one name
// stands for many rows.
class NameMatches {
 public:
  NameMatches(const MessageStore& store, const std::vector<std::string>& words) : store_(store), words_(words) {}

  // Bit i set: word i starts a word of the name.
  uint64_t Of(const char* partnerId) {
    const auto [it, added] = known_.try_emplace(partnerId, 0);
    if (!added) return it->second;
    const std::string* name = store_.Name(partnerId);
    if (!name) return 0;
    const std::vector<std::string> nameWords = SplitWords(RecmanFoldWords(name->data(), name->size()));
    for (size_t i = 0; i < words_.size(); ++i)
      for (const std::string& w : nameWords)
        if (StartsWith(w, words_[i])) it->second |= uint64_t{1} << i;
    return it->second;
  }

 private:
  const MessageStore& store_;
  const std::vector<std::string>& words_;
  std::unordered_map<std::string, uint64_t> known_;
};

}  // namespace

std::vector<std::string> FindWords(const std::string& typed) {
  std::vector<std::string> words = SplitWords(RecmanFoldWords(typed.data(), typed.size()));
  // A word typed twice asks nothing more; words past the 64th are not asked for (a bit each).
  std::vector<std::string> unique;
  for (std::string& w : words)
    if (std::find(unique.begin(), unique.end(), w) == unique.end() && unique.size() < 64) unique.push_back(std::move(w));
  return unique;
}

bool TextIndexNeeded(int16_t status) { return status == B_TEXT_INDEX_INCOMPLETE; }

FindResult FindMessage(MessageStore& store, const std::vector<std::string>& words, uint32_t after) {
  const auto& rows = store.rows();
  if (words.empty() || rows.empty()) return {};
  // Which words some partner's name holds: those may be found in the name instead of the
  // text, so each is asked of the index alone; the others must all be in the text and are
  // asked together (a common word then costs no list of its own).
  uint64_t inSomeName = 0;
  for (const auto& [id, name] : store.Names())
    for (const std::string& w : SplitWords(RecmanFoldWords(name.data(), name.size())))
      for (size_t i = 0; i < words.size(); ++i)
        if (StartsWith(w, words[i])) inSomeName |= uint64_t{1} << i;
  struct Asked {
    std::string words;
    int word = -1;  // the one word asked, found in a name instead; -1: words no name holds
    std::vector<uint32_t> numbers;
  };
  std::vector<Asked> asked(1);
  for (size_t i = 0; i < words.size(); ++i) {
    if (inSomeName >> i & 1) asked.push_back({words[i], static_cast<int>(i), {}});
    else asked[0].words += (asked[0].words.empty() ? "" : " ") + words[i];
  }
  if (asked[0].words.empty()) asked.erase(asked.begin());
  NameMatches names(store, words);
  size_t from = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].number == after) from = i + 1;
  // The rows after the selection first, a few at a time, asked of the index number by
  // number: a word in most texts is found at once without reading its whole list.
  size_t probed = 0;
  for (const size_t batch : {size_t{32}, size_t{256}, size_t{2048}}) {
    const size_t count = std::min(batch, rows.size() - probed);
    if (count == 0) break;
    std::vector<bool> ok(count, true);
    bool anyEach = true;  // every group of words held by some row of the batch
    for (const Asked& a : asked) {
      std::vector<size_t> places;
      std::vector<std::string> numbers;
      for (size_t k = 0; k < count; ++k) {
        const MessageRow& row = rows[(from + probed + k) % rows.size()];
        if (!ok[k] || (a.word >= 0 && names.Of(store.PartnerId(row)) >> a.word & 1)) continue;
        KeyBuffer key;
        key.SetUInt32(row.number);
        places.push_back(k);
        numbers.emplace_back(key.bytes, sizeof(uint32_t));
      }
      std::vector<bool> holds;
      if (!numbers.empty()) {
        const int16_t status =
            RecmanMatchText(store.FilePosition().bytes, a.words.c_str(), kStoreKeyNumber, numbers, holds);
        if (status != B_OK) return {status, 0};
      }
      bool some = places.size() < count;
      for (size_t j = 0; j < places.size(); ++j) {
        some = some || holds[j];
        if (!holds[j]) ok[places[j]] = false;
      }
      anyEach = anyEach && some;
    }
    for (size_t k = 0; k < count; ++k)
      if (ok[k]) return {B_OK, rows[(from + probed + k) % rows.size()].number};
    probed += count;
    // Words no row of the batch holds are rare: their lists are short, read them whole.
    if (!anyEach) break;
  }
  if (probed == rows.size()) return {};
  // The copies whose subject or text holds the words, from the index. They come in key 4's
  // order, numbers ascending: kept sorted, they are looked up without hashing a million.
  const char* owner = store.owner();
  for (Asked& a : asked) {
    // The owner's id and its NUL, then zeros: the whole of key 2's value.
    char value[sizeof MessageRecord::ownerId] = {};
    std::memcpy(value, owner, std::strlen(owner));
    std::vector<std::string> numbers;
    const int16_t status = RecmanFindText(store.FilePosition().bytes, a.words.c_str(), kStoreKeyOwner, value,
                                          sizeof value, kStoreKeyNumber, numbers);
    if (status != B_OK) return {status, 0};
    a.numbers.reserve(numbers.size());
    for (const std::string& n : numbers) {
      KeyBuffer key;
      std::memcpy(key.bytes, n.data(), std::min(n.size(), sizeof key.bytes));
      a.numbers.push_back(key.GetUInt32());
    }
    if (!std::is_sorted(a.numbers.begin(), a.numbers.end())) std::sort(a.numbers.begin(), a.numbers.end());
  }
  const auto matches = [&](const MessageRow& row) {
    const uint64_t inName = names.Of(store.PartnerId(row));
    for (const Asked& a : asked)
      if (!(a.word >= 0 && inName >> a.word & 1) && !std::binary_search(a.numbers.begin(), a.numbers.end(), row.number))
        return false;
    return true;
  };
  // The rows probed hold no match: the rest in order, ending with `after` itself.
  for (size_t k = probed; k < rows.size(); ++k) {
    const MessageRow& row = rows[(from + k) % rows.size()];
    if (matches(row)) return {B_OK, row.number};
  }
  return {};
}

int16_t StartTextIndex(MessageStore& store, uint64_t& built, uint64_t& total) {
  uint8_t* block = store.FilePosition().bytes;
  bool present = false;
  int16_t status = RecmanTextIndexState(block, present, built, total);
  if (status != B_OK || present) return status;
  // The program's own definition of the file carries its text lines. Another workstation
  // may have added the index just now (59): the build goes on all the same.
  status = RecmanAddTextIndex(block, StoreKeyDefinitions().c_str());
  if (status != B_OK && status != B_FILE_EXISTS) return status;
  return RecmanTextIndexState(block, present, built, total);
}

int16_t BuildTextIndexSlice(MessageStore& store, uint64_t& built, uint64_t& total) {
  return RecmanBuildTextIndex(store.FilePosition().bytes, built, total);
}
