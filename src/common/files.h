// Small file helpers shared by the highscore table, the music, the recordings and the settings:
// German texts for system errors, reading a file that must be a regular file without ever
// blocking on a FIFO, socket or device that stands under its name, and atomic writes.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wv {

// The reason for a failed system call as the player reads it: German for the usual errno
// values, the number and the system's own text otherwise.
std::string SystemErrorText(int err);

// What kind of file a non-regular file is, in German ("ein Verzeichnis", "eine FIFO", ...).
std::string FileKindText(mode_t mode);

// Outcome of opening a file that is expected to be a regular file.
struct TReadResult {
  bool ok = false;
  bool missing = false;     // nothing under that name (ENOENT)
  bool notRegular = false;  // something else stands there; kind says what
  int err = 0;              // errno of the failure, 0 when ok or notRegular
  mode_t kind = 0;          // st_mode of what was found
  bool truncated = false;   // the file holds more than maxBytes; bytes has the first maxBytes
};

// Reads at most maxBytes of the regular file path into bytes. Anything but a regular file is
// refused before it is opened (and checked again on the open descriptor), so a FIFO never
// blocks and a device is never touched.
TReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

// Writes all bytes at the descriptor's position, going on after partial writes and
// interruptions. Returns 0 or an errno.
int WriteAll(int fd, const uint8_t* data, size_t size);

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::string DirName(const std::string& path);

// Writes bytes to a new unique temporary file in dir (named .wynball-XXXXXX, mode 0644) and
// flushes it to disk; returns its path. Throws std::runtime_error with a German reason naming
// target, the file the caller means to write.
std::string WriteTemporary(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& target,
                           mode_t mode = 0644);

// Writes bytes to path atomically: a unique temporary file beside it, flushed to disk, then renamed
// over path, and the folder synced. A symbolic link under path is followed, and the file it points
// to is the one replaced (keeping its permissions); the link stays. An existing file the player
// may not write is not replaced. Throws std::runtime_error with the reason.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// The file a path names once its symbolic links are followed (the path itself when it is no
// link, or a link's target that does not exist yet). Relative targets count from the link's
// folder. Throws std::runtime_error (German) for a loop of links.
std::string FollowLinks(const std::string& path);

// Makes a rename or a new file in the folder durable. Failures are ignored: the data itself
// is already safe when this is called.
void SyncFolder(const std::string& dir);

}  // namespace wv
