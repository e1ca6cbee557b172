// A windowed Windows program (linked with -mwindows, so that starting it from Explorer opens no
// console window) has no standard output unless it was redirected. Started from a console, it
// attaches to that console for its command-line answers.
#include "common/windows_text.h"  // windows.h first: the other system headers need it

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "common/console.h"

namespace wv {

namespace {

// Whether the handle leads somewhere (a file, a pipe, a console).
bool Usable(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

UINT keptCodePage = 0;

void RestoreCodePage() {
  if (keptCodePage != 0) SetConsoleOutputCP(keptCodePage);
}

}  // namespace

void UseParentConsole() {
  const bool out = Usable(STD_OUTPUT_HANDLE), err = Usable(STD_ERROR_HANDLE);
  if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    // Only the streams without a place of their own go to the console.
    if (!out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (!err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    // The texts are UTF-8; the console shows them so while the program runs.
    keptCodePage = GetConsoleOutputCP();
    if (keptCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreCodePage);
    else keptCodePage = 0;
  }
  // No "\r\n" for "\n": what scripts read is the same on every system.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return out;
}

}  // namespace wv
