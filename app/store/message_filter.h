// The display filters of the message list: command ids of the "Display" menu items.
#pragma once

#include <cstdint>

#include "resource_ids.h"

enum DisplayFilter : uint16_t {
  FilterRead = CMD_FILTER_READ,
  FilterSent = CMD_FILTER_SENT,
  FilterAll = CMD_FILTER_ALL,
  FilterIncoming = CMD_FILTER_INCOMING,
  FilterOutgoing = CMD_FILTER_OUTGOING,
  FilterNew = CMD_FILTER_NEW,
};

// Whether a record with this copy type and status is a row under the filter.
bool PassesFilter(uint16_t filter, char copyType, uint8_t status);
