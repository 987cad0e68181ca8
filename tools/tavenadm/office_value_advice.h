// What check and repair say about the office value, and the passwords that depend on it.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "password.h"
#include "record_store.h"

// Users whose stored password was made with the office value, and their fields as read.
using DependentPasswords = std::map<std::string, std::string>;

// What is wrong with the value, in words; empty when it is this directory's.
std::string ValueLoss(const OfficeValueReport& value, const std::string& directory);
// That these users cannot log in without the value.
std::string DependentText(const DependentPasswords& dependent);
// The two ways out: the value from a backup, or a new one that clears those passwords.
std::string RestoreAdvice(const std::string& directoryArgument);
// Clears each dependent password that is still as it was read; names each user.
bool ClearDependentPasswords(PositionBlock& users, const DependentPasswords& dependent,
                             std::ostream& out, std::ostream& err);
