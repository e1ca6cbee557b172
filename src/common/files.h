// Small file helpers shared by the highscore table, the music, the recordings and the settings:
// German texts for system errors, reading a file that must be a regular file without ever
// blocking on a FIFO, socket or device that stands under its name, and atomic writes.
//
// The interface is the same on every platform; files_posix.cpp and files_windows.cpp implement
// it. Paths are UTF-8 everywhere (converted to the system's wide characters on Windows). An error
// number is errno on POSIX systems; on Windows it is the errno value of the same situation where
// there is one (so the same German text is shown), otherwise the negated Windows error code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace wv {

// The reason for a failed system call as the player reads it: German for the usual errors, the
// number and the system's own text otherwise.
std::string SystemErrorText(int err);

// The same for an error code of the standard library (a file system or system error), whichever
// numbering its category uses.
std::string ErrorCodeText(const std::error_code& code);

// What stands under a name.
enum class TFileKind : uint8_t { Regular, Directory, Fifo, Socket, Device, Link, Other };

// What kind of file a non-regular file is, in German ("ein Verzeichnis", "eine FIFO", ...).
std::string FileKindText(TFileKind kind);

// Outcome of opening a file that is expected to be a regular file.
struct TReadResult {
  bool ok = false;
  bool missing = false;     // nothing under that name (ENOENT)
  bool notRegular = false;  // something else stands there; kind says what
  int err = 0;              // error number of the failure, 0 when ok or notRegular
  TFileKind kind = TFileKind::Regular;  // what was found
  bool truncated = false;   // the file holds more than maxBytes; bytes has the first maxBytes
};

// Reads at most maxBytes of the regular file path into bytes, as bytes (never translated as
// text). Anything but a regular file is refused before it is opened (and checked again on the
// open file), so a FIFO never blocks and a device is never touched.
TReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);

// Whether c separates folders in a path ('/'; on Windows also '\').
bool IsPathSeparator(char c);

// name in the folder dir, joined by the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);

// How the player gives themself the rights to read and write a file, for messages: " (chmod u+rw)"
// where files have such modes; "" on Windows.
std::string RightsHint();

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::string DirName(const std::string& path);

// A UTF-8 path as std::filesystem takes it (a plain std::string is read in the system's code
// page on Windows); path::string() gives UTF-8 back.
inline std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Writes bytes to a new unique temporary file in dir (named .wynball-XXXXXX, readable by all
// where the system has such rights) and flushes it to disk; returns its path. Throws
// std::runtime_error with a German reason naming target, the file the caller means to write.
std::string WriteTemporary(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& target);

// Writes bytes to path atomically: a unique temporary file beside it, flushed to disk, then put
// in place of path in one step, and the folder synced. A symbolic link under path is followed,
// and the file it points to is the one replaced (keeping its permissions); the link stays. An
// existing file the player may not write is not replaced. Throws std::runtime_error with the
// reason.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Puts the finished file from in place of path (after WriteTemporary) unless a file already
// stands there: never replaces anything. Returns 0, EEXIST when the name is taken, or the error;
// from stays in place on failure.
int MoveToFreeName(const std::string& from, const std::string& path);

// Renames from to path, replacing a file there. Returns 0 or the error.
int RenameReplacing(const std::string& from, const std::string& path);

// Removes a file; a failure is ignored (it only leaves a stray file).
void RemoveFile(const std::string& path);

// Creates path as a new file with bytes, flushed to disk: never an existing file, never through
// a symbolic link planted under the name. Returns 0, EEXIST when the name is taken, or the error;
// on failure nothing is left under the name.
int CreateNewFile(const std::string& path, const uint8_t* data, size_t size);

// Outcome of ReplaceFileContents.
struct TReplaceResult {
  int err = 0;              // 0 on success
  bool notRegular = false;  // something other than a regular file stands there; kind says what
  TFileKind kind = TFileKind::Regular;
};

// Replaces the contents of the file path (following symbolic links) with bytes, the careful way a
// table that must never be lost is written: a temporary file of its own beside the target,
// flushed, given the old file's permissions and put in its place in one step, the folder synced.
// Where the folder is closed but the file is writable, the file is rewritten in place. A file the
// player made read-only, and anything but a regular file, is left alone.
TReplaceResult ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size);

// The file a path names once its symbolic links are followed (the path itself when it is no
// link, or a link's target that does not exist yet). Relative targets count from the link's
// folder. Throws std::runtime_error (German) for a loop of links.
std::string FollowLinks(const std::string& path);

// Follows symbolic links from path to the file they finally name (which need not exist) into
// target. Returns 0, ELOOP after too many links, or the error of a failed lookup.
int ResolveLinks(const std::string& path, std::string& target);

// Makes a rename or a new file in the folder durable. Failures are ignored: the data itself
// is already safe when this is called.
void SyncFolder(const std::string& dir);

// Makes the one folder path (its parent must exist), for the owner only where the system has
// such rights. Returns 0 when it was made or a folder already stands there; EEXIST when
// something else stands there (found, when given, says what); otherwise the error.
int MakeOneFolder(const std::string& path, TFileKind* found = nullptr);

// A file written a line at a time as things happen, each line at once (a log the tests read
// while the game runs). Open creates the file or empties it.
class TLogFile {
 public:
  TLogFile() = default;
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;
  ~TLogFile();
  bool Open(const std::string& path);
  bool IsOpen() const;
  void Write(std::string_view text);

 private:
  intptr_t handle_ = -1;
};

// A file read as it grows, without ever waiting for it: a FIFO, or a file another program
// appends lines to.
class TFeedFile {
 public:
  TFeedFile() = default;
  TFeedFile(const TFeedFile&) = delete;
  TFeedFile& operator=(const TFeedFile&) = delete;
  ~TFeedFile();
  bool Open(const std::string& path);
  bool IsOpen() const;
  // Appends what has arrived since the last call to text (nothing when nothing has).
  void ReadNew(std::string& text);

 private:
  intptr_t handle_ = -1;
};

}  // namespace wv
