// What the unit tests need of the system, the same on every platform the game is built for:
// scratch folders, environment variables and the special files that Linux has besides regular
// files and folders.
#pragma once
#include <filesystem>
#include <string>

namespace wv::test {

// A new, empty folder in the system's temporary folder, named PREFIX-XXXXXX.
std::filesystem::path MakeScratchDir(const std::string& prefix);

void SetEnv(const char* name, const char* value, bool overwrite = true);
void UnsetEnv(const char* name);

// Whether FIFOs, sockets and device files can stand in a folder (not on Windows). The tests of
// such files skip them where they cannot exist.
extern const bool kHasSpecialFiles;
// A FIFO or a bound Unix socket under the name; false where that fails or cannot exist.
bool MakeFifo(const std::filesystem::path& path);
bool MakeSocket(const std::filesystem::path& path);

}  // namespace wv::test
