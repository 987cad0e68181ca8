// Opening the user directory with the error box every failed open gets, and whether the
// record files may be shared where they lie.
#pragma once

#include <cstdint>

#include "record_store.h"
#include "windows.h"

// Opens ADR.DBD of programDirectory into a block of the operation's own. A failed open is
// shown as the file's open error with its status, owned by `owner`; then there is nothing
// to close. True when the file is open. (STATUS.DBD is the message store's alone.)
bool OpenDirectoryOrShow(HWND owner, OwnRecordFile& directory);

// The shared directoryPosition, opened unless it is open; a failed open is shown as above.
bool DirectoryReadyOrShow(HWND owner);

// True when both record files may be shared where they lie. Otherwise says so in a box
// without owner (the directory cannot be shared safely; the office needs the server engine)
// and answers false: the program then stops before it opens or writes anything.
bool RecordFilesShareableOrShow(bool networkLocksAllowed);
