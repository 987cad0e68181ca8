// The program's command line as the platform hands it to WinMain: the arguments after the
// program's name, separated by one blank, in Windows-1252.
#pragma once

#include <string>

namespace platform::display {

// An argument holding a blank (or nothing) is put in double quotes so that it stays one
// argument. Fails, with `error` set, on an argument that 1252 cannot hold.
bool CommandLineFromArguments(int argc, const char* const* argv, std::string& commandLine,
                              std::string& error);

}  // namespace platform::display
