// New passwords for tavenadm: typed at the terminal without echo, or one line each from a
// script's standard input; never from the command line, where every user's `ps` sees it.
#pragma once

#include <istream>
#include <ostream>
#include <string>

// Reads `userId`'s new password from `in` (asking twice, without echo, when `in` is the
// terminal) into `password`, as the login would store it: Windows-1252, letters in upper
// case. An empty line gives an empty password when `emptyAllowed`. False, with the reason
// on `err`, for text that is too long, not storable, holding a control character, or two
// typings that differ.
bool ReadNewPassword(std::istream& in, const std::string& userId, bool emptyAllowed,
                     std::string& password, std::ostream& err);
