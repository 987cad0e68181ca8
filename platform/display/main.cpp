// main() of the program and of test programs: the window system's own entry does the rest.
#include "program_entry.h"

// Defined by the program.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

int main(int argc, char** argv) { return platform::RunProgram(argc, argv, WinMain); }
