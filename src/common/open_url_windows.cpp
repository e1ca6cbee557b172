// Opening a page on Windows: the shell's "open" verb, which starts the browser the player chose
// (for a file: URL, the program the player chose for .html files).
#include "common/windows_text.h"  // windows.h first: the other system headers need it

#include <objbase.h>
#include <shellapi.h>

#include "common/open_url.h"

namespace wv {

namespace {

// A file: URL as the path the shell opens best ("file://C:/x" or "file:///C:/x" becomes "C:\x").
std::string ShellTarget(const std::string& url) {
  if (url.compare(0, 7, "file://") != 0) return url;
  std::string path = url.substr(7);
  if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

bool OpenInBrowser(const std::string& url) {
  // The shell may hand the work to COM objects; it asks for a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring target = Widen(ShellTarget(url));
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(com)) CoUninitialize();
  // Values above 32 mean success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace wv
