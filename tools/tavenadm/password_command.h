// Setting and clearing a user's stored password.
#pragma once

#include <ostream>
#include <string>

// Clears `userId`'s password in the directory (with its trailing '/'), or stores `password`
// in the current form with the office value (made when the directory has had none). Says
// what it did on `out`; false, with the reason on `err`, when it could not.
bool SetUserPassword(const std::string& directory, const std::string& userId,
                     const std::string* password, std::ostream& out, std::ostream& err);
