// Shared between the platform implementations of files.h.
#pragma once
#include <string>

namespace wv {

// The German text for an errno value (SystemErrorText on POSIX systems).
std::string ErrnoText(int err);

}  // namespace wv
