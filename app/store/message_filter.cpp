/*
 * Decides from copy type or status whether a message copy passes the chosen display filter; an
 * unknown filter value lets none through.
 */
#include "message_filter.h"

#include "message_record.h"

bool PassesFilter(uint16_t filter, char copyType, uint8_t status) {
  switch (filter) {
    case FilterAll: return true;
    case FilterIncoming: return copyType == 'I';
    case FilterOutgoing: return copyType == 'O';
    case FilterNew: return status == StatusNew;
    case FilterRead: return status == StatusRead;
    case FilterSent: return status == StatusSent;
    default: return false;
  }
}
