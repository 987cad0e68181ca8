// The text index's calls: the open file a block names, then its engine.
#include "recman_text.h"

#include "recman.h"

int16_t RecmanFindText(void*, const char*, int8_t, const void*, uint8_t, int8_t,
                       std::vector<std::string>&) {
  return B_INVALID_OPERATION;
}

int16_t RecmanTextIndexState(void*, bool&, uint64_t&, uint64_t&) { return B_INVALID_OPERATION; }

int16_t RecmanAddTextIndex(void*, const char*) { return B_INVALID_OPERATION; }

int16_t RecmanBuildTextIndex(void*, uint64_t&, uint64_t&) { return B_INVALID_OPERATION; }
