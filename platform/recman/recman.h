// The record manager: one call, BTRCALL, over record files kept in SQLite.
#pragma once

#include <cstdint>

#include "recman_api.h"

// Operations the system relies on.
enum : uint16_t {
  B_OPEN = 0,
  B_CLOSE = 1,
  B_INSERT = 2,
  B_UPDATE = 3,
  B_DELETE = 4,
  B_GET_EQUAL = 5,
  B_GET_NEXT = 6,
  B_GET_GE = 9,
  B_GET_FIRST = 12,
  B_GET_KEY = 50,  // added to a get operation: the key alone
  // A transaction on one file, through its position block: the calls on that file in
  // between are all or nothing. Other workstations wait to write the file until it ends.
  B_BEGIN_TRANSACTION = 19,
  B_END_TRANSACTION = 20,
  B_ABORT_TRANSACTION = 21,
  // Ours: 8 bytes into the data buffer that stay the same while nobody commits to the
  // file, so a poll that finds them unchanged need not read it. Costs no statement once
  // the file is watched.
  B_CHANGE_STAMP = 70,
};

// Statuses, numbered as the record manager has always numbered them.
enum : int16_t {
  B_OK = 0,
  B_INVALID_OPERATION = 1,  // unknown operation, or a buffer the operation needs is missing
  B_IO_ERROR = 2,
  B_FILE_NOT_OPEN = 3,
  B_KEY_NOT_FOUND = 4,
  B_DUPLICATE_KEY = 5,
  B_INVALID_KEY_NUMBER = 6,
  B_NO_CURRENT_RECORD = 8,
  B_END_OF_FILE = 9,
  B_FILE_NOT_FOUND = 12,
  B_KEY_BUFFER_TOO_SHORT = 21,
  B_BUFFER_TOO_SHORT = 22,  // reads: the part that fits is returned; writes: length outside the file's limits
  B_CREATE_ERROR = 25,
  B_BAD_KEY_DEFINITION = 27,
  B_NOT_A_RECORD_FILE = 30,
  B_TRANSACTION_ACTIVE = 37,  // begin transaction on a file already in one
  B_NO_TRANSACTION = 39,      // end or abort transaction without a begin
  B_FILE_EXISTS = 59,
  B_CONFLICT = 80,
  B_LOCKED = 85,
  B_PERMISSION_ERROR = 94,  // the file is there, but this user may not open it
  // Ours: a find in the words of a file that has no text index, or whose index is still
  // being built for the records made before it (recman_text.h).
  B_TEXT_INDEX_INCOMPLETE = 97,
};

constexpr int kPositionBlockSize = 128;
constexpr int kKeyBufferLength = 255;

extern "C" RECMAN_API int16_t BTRCALL(uint16_t operation, void* positionBlock, void* dataBuffer,
                           uint16_t* dataLength, void* keyBuffer, uint8_t keyLength,
                           int8_t keyNumber);
