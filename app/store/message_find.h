// Finding the owner's messages by words: every word must start a word of the subject, of
// the text or of the partner's display name. Subjects and texts are looked up in the
// record manager's text index of STATUS.DBD, names in the store's names, both folded the
// same way (lowercase, accents dropped); the order is the list's (newest first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "message_store.h"

// The typed words, folded as the text index folds them; empty when nothing is left.
std::vector<std::string> FindWords(const std::string& typed);

struct FindResult {
  int16_t status = B_OK;  // B_OK, the text index not built yet, or a failure
  uint32_t number = 0;    // the copy found; 0 when none matches
};

// The first row after the row of `after` in the store's order that matches every word,
// going on from the top and ending with `after` itself; from the top when `after` is no
// row. The rows are the store's as they stand: fill it first. The rows just after `after`
// are asked of the index first (RecmanMatchText), so a common word costs no long list.
FindResult FindMessage(MessageStore& store, const std::vector<std::string>& words, uint32_t after);

// Whether a find's status says the text index is missing or not yet built (97).
bool TextIndexNeeded(int16_t status);

// The text index of a file made before it: its definition added unless the file has it
// (one short transaction), and how far its build is (`built` of `total` older records).
int16_t StartTextIndex(MessageStore& store, uint64_t& built, uint64_t& total);

// One short slice of the build; it is done when B_OK comes back with built == total, and
// 85 says try again. Another workstation may build on meanwhile.
int16_t BuildTextIndexSlice(MessageStore& store, uint64_t& built, uint64_t& total);
