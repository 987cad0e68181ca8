/*
 * Reads a new password and brings it into the form in which it is stored. ReadNewPassword takes it
 * twice through ReadHidden at a terminal, or as one line from any other stream. Either way the
 * text then passes the same steps: conversion to Windows-1252, refusal of control characters,
 * upper case, and the length test.
 */
#include "password_input.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "password.h"
#include "tavenadm.h"

namespace {

// As the login's fields turn what is typed to upper case.
char Upper1252(unsigned char c) {
  // These capitals lie 32 below their small letters: 0xFC becomes 0xDC. 0xF7 is the division sign,
  // which would turn into the multiplication sign.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char>(c - 32);
  // Four letters whose capitals are not 32 below them.
  switch (c) {
    case 0x9A: return '\x8A';
    case 0x9C: return '\x8C';
    case 0x9E: return '\x8E';
    case 0xFF: return '\x9F';
    default: return static_cast<char>(c);
  }
}

// One line from the terminal with its echo off; the echo comes back on every way out.
bool ReadHidden(const std::string& prompt, std::string& line) {
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops what was typed ahead of the prompt.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The user's Enter was not echoed, so the line is ended here.
  std::cerr << "\n";
  return read;
}

}  // namespace

bool ReadNewPassword(std::istream& in, const std::string& userId, bool emptyAllowed,
                     std::string& password, std::ostream& err) {
  std::string typed;
  // The stream's address is compared, so another stream passed by a caller is read as plain lines
  // even when the tool runs at a terminal.
  const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
  const std::string shown = Cp1252ToUtf8(userId);
  if (terminal) {
    std::string again;
    if (!ReadHidden("New password for " + shown + ": ", typed) ||
        !ReadHidden("The same again: ", again)) {
      err << "tavenadm: no password was typed for " << shown << "\n";
      return false;
    }
    if (typed != again) {
      err << "tavenadm: the two passwords for " << shown << " differ\n";
      return false;
    }
  } else if (!std::getline(in, typed)) {
    err << "tavenadm: standard input ended before the password for " << shown << "\n";
    return false;
  }
  // A script's line may end in CR LF, and getline removes only the LF.
  if (!typed.empty() && typed.back() == '\r') typed.pop_back();
  if (!Utf8ToCp1252(typed, password)) {
    err << "tavenadm: the password for " << shown << " holds a character the office cannot store\n";
    return false;
  }
  for (char& c : password) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      err << "tavenadm: the password for " << shown << " holds a control character\n";
      return false;
    }
    c = Upper1252(static_cast<unsigned char>(c));
  }
  // Measured after the conversion, where each character is one byte; in UTF-8 a letter such as
  // 0xFC would count twice.
  if (password.size() > kPasswordMaxLength || (password.empty() && !emptyAllowed)) {
    err << "tavenadm: a password has 1 to " << kPasswordMaxLength << " characters (the login reads no more)\n";
    return false;
  }
  return true;
}
