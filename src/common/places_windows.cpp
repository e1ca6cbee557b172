/*
 * Finds where things live on Windows: the running program, the user's profile folder, the roaming
 * folder for the player's data and the settings file inside it. Every folder comes from the
 * shell's known-folder lookup in KnownFolder, turned into UTF-8 by Narrow. An empty string means
 * the folder could not be found, and the callers then return "" in turn.
 */
#include "common/windows_text.h"  // windows.h first: the other system headers need it

#include <shlobj.h>

#include "common/places.h"

namespace wv {

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::string out;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) out = Narrow(path);
  // Freed on every path, failure included; freeing a null pointer does nothing.
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::string ProgramFile() {
  // Long paths need more than MAX_PATH characters: the buffer grows until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return "";
    // A result equal to the buffer size means the name was cut short, so only a smaller count is
    // taken as complete.
    if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return "";
    buffer.resize(buffer.size() * 2);
  }
}

std::string HomeFolder() { return KnownFolder(FOLDERID_Profile); }

std::string PlayerFolder() {
  const std::string appData = KnownFolder(FOLDERID_RoamingAppData);
  if (appData.empty()) return "";
  return appData + "\\wynball-vezozozi";
}

std::string ShownPlayerPath(const std::string& path) {
  const std::string appData = KnownFolder(FOLDERID_RoamingAppData);
  // A separator must follow the prefix, so a sibling folder whose name merely starts with the same
  // letters is shown unchanged.
  if (appData.empty() || path.size() <= appData.size() || path.compare(0, appData.size(), appData) != 0 ||
      (path[appData.size()] != '\\' && path[appData.size()] != '/'))
    return path;
  return "%APPDATA%" + path.substr(appData.size());
}

std::string SettingsFile() {
  const std::string folder = PlayerFolder();
  return folder.empty() ? "" : folder + "\\settings.conf";
}

}  // namespace wv
