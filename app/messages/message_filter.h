// The display filters of the message list: command ids of the "Display" menu items.
#pragma once

#include <cstdint>

enum DisplayFilter : uint16_t {
  FilterRead = 110,
  FilterSent = 111,
  FilterAll = 112,
  FilterIncoming = 113,
  FilterOutgoing = 114,
  FilterNew = 115,
};

// Whether a record with this copy type and status is a row under the filter.
bool PassesFilter(uint16_t filter, char copyType, uint8_t status);
