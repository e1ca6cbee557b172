// Shared by the Windows implementations of the platform interfaces: the game's UTF-8 text in the
// system's UTF-16 calls and back, and Windows error codes as the game's error numbers.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace wv {

// UTF-8 to UTF-16 (invalid bytes become U+FFFD) and back.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A Windows error code as the game's error number (see files.h): the errno value of the same
// situation where there is one, otherwise the code negated.
int FromWindowsError(DWORD code);

// The system's own text for a Windows error code, in UTF-8, without the closing full stop.
std::string WindowsErrorText(DWORD code);

}  // namespace wv
