// The user directory ADR.DBD as the whole program shares it, through the program state's
// directoryPosition: the administrator test, the display-name lookup and the walk that
// fills the address list and the phonebook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "record_store.h"
#include "user_record.h"
#include "windows.h"

// The administrator is the user logged in as exactly "ADMIN".
bool CurrentUserIsAdministrator();

// Writes the display name of `userId` into `output` (at least 63 bytes) and returns 0, or
// returns the failing status and leaves `output` as it was. With `report`, a failure is
// shown as the directory's message, owned by `owner` (a dialog owner ends with 2 when the
// file cannot be opened).
int16_t LookupDisplayName(HWND owner, const char* userId, char* output, bool report = true);

// The display name of every user by user-id, in one walk of the shared directoryPosition,
// and the directory's change stamp taken before it: the names stay true while it stays.
int16_t ReadDisplayNames(std::unordered_map<std::string, std::string>& names, uint64_t& stamp);
// The directory's change stamp: it stays while nobody commits to ADR.DBD.
int16_t DirectoryStamp(uint64_t& stamp);

// Empties `list` and adds what `addLine` adds for each user, in the order of `keyNumber`,
// with the list's redrawing suspended; then the list is painted afresh. A failed open is
// shown (none for status 9), so is a failed first read (9 included) and a later failure
// other than 9, all owned by `owner`; the lines added so far stay. True when the walk got
// past its first read.
bool RefillFromDirectory(HWND owner, HWND list, int8_t keyNumber,
                         const std::function<void(const UserRecord& user)>& addLine);

// Refills list `listId` of `dialog` with "name<TAB>user-id" lines in name order, each
// carrying its recordNumber, and selects the first line.
void FillAddressList(HWND dialog, int listId);
