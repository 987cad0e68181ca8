// The text index of a record file: the words of some zstring fields of every record (a
// message's subject and text), for finding records by words. A file's key definition text
// names the fields with lines `text OFFSET LENGTH`; the definition is stored in the file,
// so every process that writes the file keeps the index current, in the same engine
// transaction as the record (inserts, updates and deletes through BTRCALL, also inside
// the caller's transactions 19/20/21). A file without `text` lines has no index and
// nothing changes for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recman_api.h"

// Windows-1252 text (up to `length` bytes or its NUL, whichever comes first) as the words
// the index holds: letters lowercased with their accents taken off (À-ÿ, Š š Ž ž Ÿ), ß as
// "ss", æ as "ae", œ as "oe", ø as "o", þ as "th", ð as "d"; letters and digits make
// words, every other byte separates them; the words joined by single spaces. "Müller's
// CAFÉ, 2x" gives "muller s cafe 2x". The same folding serves anything the program
// compares as its users expect (partners' names).
RECMAN_API std::string RecmanFoldWords(const char* text, size_t length);

// The records of the open file (its position block) whose indexed fields hold every word
// of `words`, each query word matching an indexed word that begins with it ("meet" finds
// "meeting"), folded as above, so case and accents do not count. Only records whose key
// `equalKey` has the value `equalValue` (as get equal takes it: `equalLength` at least the
// key's length) count. `results` gets each record's value of key `resultKey`, as a get
// key (operation 55) of that record would hand it back, in the order of that key.
// The position of the block is left as it was.
// Returns 0; 1 when `words` holds no word (nothing to find: fold it first to know);
// 97 (B_TEXT_INDEX_INCOMPLETE) when the file has no text index or it is not built yet
// for the records made before it (RecmanBuildTextIndex); 6 for a key the file has not;
// 21 for a value shorter than the key; 3, 2, 85 as for any call. Inside the caller's
// transaction the find sees the transaction's own writes.
RECMAN_API int16_t RecmanFindText(void* positionBlock, const char* words, int8_t equalKey,
                                  const void* equalValue, uint8_t equalLength, int8_t resultKey,
                                  std::vector<std::string>& results);

// Which of `candidates` (values of key `resultKey`, as get equal takes them: each at least
// the key's length) are the values of records whose indexed fields hold every word of
// `words` (matched as by RecmanFindText): `matches` gets one flag per candidate. A value
// no record has is not matched. Made for a few thousand candidates at most: each costs a
// lookup of the key and a seek in the index, however common the words are, where
// RecmanFindText reads every record holding them. Any record of the file counts: the
// caller asks only for values it may see. Returns 0; 1 when `words` holds no word; 97,
// 6, 21 and the others as RecmanFindText.
RECMAN_API int16_t RecmanMatchText(void* positionBlock, const char* words, int8_t resultKey,
                                   const std::vector<std::string>& candidates, std::vector<bool>& matches);

// Whether the open file has a text index, and how far it is built, in record ids: the
// records made before the index was added (ids up to `total`) are indexed up to id
// `built`; complete when built == total (records written since are always in it).
// Returns 0 (`present` false for a file without one) or a status.
RECMAN_API int16_t RecmanTextIndexState(void* positionBlock, bool& present, uint64_t& built,
                                        uint64_t& total);

// Adds a text index to an open file that has none, in one short transaction: the `text`
// lines of `definitionText` (key definition text: either `text` lines alone, or a whole
// definition whose record and keys are the file's, such as the program's own). The
// records already in the file are then indexed by RecmanBuildTextIndex; the ones written
// from now on are indexed as they are written, by every process. Returns 0; 27 for
// definitions without `text` lines, with bad ones, or whose record or keys are not the
// file's; 59 when the file has a text index already; 37 inside the caller's transaction;
// 2, 85 as for any write.
RECMAN_API int16_t RecmanAddTextIndex(void* positionBlock, const char* definitionText);

// Indexes the next slice of the records that were in the file when its index was added, in
// one short write transaction (about 50 ms at most, so other workstations' writes never
// wait long), and says how far the build is (`built` and `total` as RecmanTextIndexState
// gives them). The caller repeats until built == total; other processes may write the file
// meanwhile and the index stays exact. Returns 0 (also when there was nothing left); 97 for
// a file without a text index; 37 inside the caller's transaction; 2, 85 as for any write
// (85: try again).
RECMAN_API int16_t RecmanBuildTextIndex(void* positionBlock, uint64_t& built, uint64_t& total);
