// The command line of a program that may have no console of its own.
#pragma once
#include <string>
#include <vector>

namespace wv {

// Lets stdout and stderr reach the console the program was started from where they have no
// other place to go (on Windows a windowed program gets none; output redirected to a file or
// pipe stays there). Output is written byte for byte: "\n" stays "\n". Nothing to do on POSIX
// systems.
void UseParentConsole();

// The program's arguments as UTF-8 (on Windows read from the system's wide command line, so
// a file name with any letters comes through whole).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace wv
