/*
 * POSIX versions: no console setup; arguments are copied unchanged.
 */
#include "common/console.h"

namespace wv {

void UseParentConsole() {}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace wv
