/*
 * Passes the command line's arguments to RunTavenadm and returns its exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tavenadm.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return RunTavenadm(arguments, std::cout, std::cerr);
}
