// The file helpers on Windows: wide-character paths, binary files, replacement with
// MoveFileExW and data flushed with FlushFileBuffers. Windows has no symbolic links the game
// needs to follow and no folder to sync: a replacing move written through is durable.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "common/files.h"
#include "common/files_internal.h"
#include "common/windows_text.h"

namespace wv {

// Converts in two passes: the first call only counts the wide characters needed, the second fills
// a string of exactly that size. The length is capped at 0x7FFFFFFF because the API takes an int.
// Empty input returns at once, and a failed count gives an empty string.
std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = int(std::min<size_t>(utf8.size(), 0x7FFFFFFF));
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

// The same two-pass conversion in reverse. It turns system message texts and wide paths back into
// UTF-8.
std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = int(std::min<size_t>(wide.size(), 0x7FFFFFFF));
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// Maps Windows codes to the errno of the same situation, so ErrnoText shows the same German text
// on every platform. Any other code is negated to mark it as a Windows code for SystemErrorText:
// for example, 1234 becomes -1234.
int FromWindowsError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE: return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD: return EPERM;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return EIO;
    case ERROR_NOT_READY: return ENXIO;
    case ERROR_DEV_NOT_EXIST: return ENODEV;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_OPERATION_ABORTED: return EINTR;
    // Masking off the top bit keeps the negation within int. Without it, a code with the high bit
    // set would overflow on negation.
    default: return -int(code & 0x7FFFFFFF);
  }
}

// FormatMessageW allocates the buffer itself, so it is released with LocalFree. The trailing CR,
// LF, spaces and full stop are trimmed so the text fits inside the parentheses of a message. No
// text at all gives "unbekannter Fehler".
std::string WindowsErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  return w.empty() ? "unbekannter Fehler" : Narrow(w);
}

// The sign chooses the numbering: zero and positive values are errno values, and negative ones are
// Windows codes. For example, -1234 gives "Systemfehler 1234 (" plus the system's own text and
// ")".
std::string SystemErrorText(int err) {
  if (err >= 0) return ErrnoText(err);
  const DWORD code = DWORD(-err);
  return "Systemfehler " + std::to_string(code) + " (" + WindowsErrorText(code) + ")";
}

std::string ErrorCodeText(const std::error_code& code) {
  // The system category counts in Windows error codes, the generic one in errno values.
  if (code.category() == std::system_category()) return SystemErrorText(FromWindowsError(DWORD(code.value())));
  return SystemErrorText(code.value());
}

namespace {

// Must run straight after the failing call, before any other API call can overwrite the thread's
// last error.
int LastError() { return FromWindowsError(GetLastError()); }

// Opening with all three sharing flags means the game's handle does not stop other programs from
// reading, writing, renaming or deleting the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open handle that closes itself.
struct THandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  // Takes over the handle. The destructor closes it unless Close has already run.
  explicit THandle(HANDLE handle) : h(handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }
  bool Ok() const { return h != INVALID_HANDLE_VALUE; }
  // Returns 0 or the error of closing.
  int Close() {
    if (h == INVALID_HANDLE_VALUE) return 0;
    const BOOL ok = CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    return ok ? 0 : LastError();
  }
};

// GetFileType tells only disk, character device or pipe. Directories cannot be recognised this
// way, so callers refuse them earlier by their attributes.
TFileKind KindOfHandle(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: return TFileKind::Regular;
    case FILE_TYPE_CHAR: return TFileKind::Device;
    case FILE_TYPE_PIPE: return TFileKind::Fifo;
    default: return TFileKind::Other;
  }
}

// WriteFile takes a DWORD count, so the data goes out in pieces of at most 1 GiB; 3 GiB takes
// three calls, more after partial writes. Zero bytes written counts as EIO so the loop cannot spin
// forever.
int WriteAll(HANDLE h, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return LastError();
    if (written == 0) return EIO;
    data += written;
    size -= written;
  }
  return 0;
}

// Writes, flushes and closes; returns 0 or the first error.
int WriteFlushClose(THandle& file, const uint8_t* data, size_t size) {
  int err = WriteAll(file.h, data, size);
  if (err == 0 && !FlushFileBuffers(file.h)) err = LastError();
  // The handle is closed even after a failed write or flush, and the first error wins.
  const int closed = file.Close();
  return err != 0 ? err : closed;
}

// A file name no other writer uses: the process, a counter and the clock.
std::string UniqueSuffix() {
  // The process id keeps processes apart, and the counter keeps calls within one clock tick apart.
  // Callers still retry on EEXIST, so a repeated name only costs one more attempt.
  static std::atomic<uint64_t> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const uint64_t mix = (uint64_t(now.QuadPart) << 8) ^ (++counter << 40) ^ GetTickCount64();
  char text[48];
  std::snprintf(text, sizeof text, "%lu.%llx", static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long long>(mix));
  return text;
}

// Creates a new file (never an existing one) for writing.
HANDLE CreateNew(const std::string& path) {
  // Share mode 0 keeps everyone else out while the file is written. CREATE_NEW fails on an
  // existing name, which LastError reports as EEXIST; the retry loops rely on that.
  return CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// MoveFileExW, tried again for a moment while another program (a virus scanner, the search
// indexer) has the file open.
bool MoveWithRetry(const std::string& from, const std::string& to, DWORD flags) {
  const std::wstring wfrom = Widen(from), wto = Widen(to);
  // Tries up to 11 times, 10 ms apart, and only for sharing, lock or access-denied failures. Any
  // other failure returns at once. After a false return, the caller's LastError sees this move's
  // code, because nothing runs in between.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), flags)) return true;
    const DWORD code = GetLastError();
    if (attempt >= 10 ||
        (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION && code != ERROR_ACCESS_DENIED))
      return false;
    Sleep(10);
    SetLastError(code);
  }
}

// Write-through makes MoveFileExW return only once the move is on disk. This is why SyncFolder has
// nothing to do.
constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

}  // namespace

// Refuses directories by attribute before opening. Devices and pipes are found only after the
// open, from the handle's type. The buffer starts at the size the file claims, between 4096 and
// maxBytes, and doubles as needed: with a claimed 10000 and a maxBytes of 65536 it goes 10000,
// 20000, 40000, 65536.
TReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  TReadResult r;
  bytes.clear();
  const std::wstring wide = Widen(path);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &info)) {
    r.err = LastError();
    r.missing = r.err == ENOENT;
    return r;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    r.notRegular = true;
    r.kind = TFileKind::Directory;
    return r;
  }
  THandle file(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Ok()) {
    r.err = LastError();
    r.missing = r.err == ENOENT;
    return r;
  }
  // A device or pipe under the name is never read.
  if (const TFileKind kind = KindOfHandle(file.h); kind != TFileKind::Regular) {
    r.notRegular = true;
    r.kind = kind;
    return r;
  }
  LARGE_INTEGER size{};
  // If the size cannot be read, or it is zero, the claim counts as 0 and the buffer starts at
  // 4096.
  const size_t claimed = GetFileSizeEx(file.h, &size) && size.QuadPart > 0 ? size_t(size.QuadPart) : 0;
  bytes.resize(std::min(maxBytes, std::max<size_t>(claimed, 4096)));
  size_t got = 0;
  while (got < maxBytes) {
    if (got == bytes.size()) bytes.resize(std::min(maxBytes, 2 * bytes.size()));
    DWORD n = 0;
    const DWORD want = DWORD(std::min<size_t>(bytes.size() - got, 1u << 30));
    if (!ReadFile(file.h, bytes.data() + got, want, &n, nullptr)) {
      r.err = LastError();
      bytes.clear();
      return r;
    }
    if (n == 0) break;
    got += n;
  }
  // When exactly maxBytes arrived, a one-byte probe read tells whether the file held more than
  // that.
  if (got == maxBytes) {
    uint8_t extra;
    DWORD n = 0;
    r.truncated = ReadFile(file.h, &extra, 1, &n, nullptr) && n > 0;
  }
  bytes.resize(got);
  r.ok = true;
  return r;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string RightsHint() { return ""; }

std::string JoinPath(const std::string& dir, const std::string& name) {
  // Avoids doubling a separator: "C:\" joined with "x" gives "C:\x".
  if (!dir.empty() && IsPathSeparator(dir.back())) return dir + name;
  return dir + "\\" + name;
}

// "C:\x" gives "C:\", keeping the separator so the result is the drive's root rather than the
// drive-relative "C:". "\x" gives "\" and "a/b" gives "a".
std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // a file in a drive's root
  return path.substr(0, slash);
}

void SyncFolder(const std::string&) {
  // Nothing to do: every move of the game's files is written through.
}

// Tries up to 100 names. Only EEXIST moves on to the next name; any other failure stops at once. A
// file whose write or flush failed is deleted before the throw. If every name was taken, the
// reason given is EEXIST.
std::string WriteTemporary(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& target) {
  const std::string base = (dir.empty() ? std::string(".") : dir) + "\\.wynball-";
  std::string tmp;
  int err = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = base + UniqueSuffix();
    THandle file(CreateNew(tmp));
    if (!file.Ok()) {
      err = LastError();
      if (err == EEXIST) continue;
      break;
    }
    err = WriteFlushClose(file, bytes.data(), bytes.size());
    if (err == 0) return tmp;
    DeleteFileW(Widen(tmp).c_str());
    break;
  }
  throw std::runtime_error("'" + target + "' kann nicht geschrieben werden: " + SystemErrorText(err));
}

// The path is returned unchanged.
std::string FollowLinks(const std::string& path) { return path; }

int ResolveLinks(const std::string& path, std::string& target) {
  target = path;
  return 0;
}

// Only a regular file carrying the read-only attribute is refused. The temporary file goes in the
// target's own folder, so the move never crosses volumes.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  // A file the player made read-only stays as it is.
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY))
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: die Datei ist schreibgeschützt");
  const std::string tmp = WriteTemporary(DirName(path), bytes, path);
  if (!MoveWithRetry(tmp, path, kReplace)) {
    // The error is taken before DeleteFileW, which would otherwise replace the thread's last
    // error.
    const int err = LastError();
    DeleteFileW(Widen(tmp).c_str());
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
}

// Fails with EEXIST when the name is taken; on any failure the temporary file stays where it was.
int MoveToFreeName(const std::string& from, const std::string& path) {
  // Without MOVEFILE_REPLACE_EXISTING an existing file is never replaced.
  return MoveWithRetry(from, path, MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

int RenameReplacing(const std::string& from, const std::string& path) {
  return MoveWithRetry(from, path, kReplace) ? 0 : LastError();
}

// DeleteFileW's result is ignored, as RemoveFile promises.
void RemoveFile(const std::string& path) { DeleteFileW(Widen(path).c_str()); }

// CREATE_NEW refuses an existing name. A partly written file is deleted, so nothing is left under
// the name.
int CreateNewFile(const std::string& path, const uint8_t* data, size_t size) {
  THandle file(CreateNew(path));
  if (!file.Ok()) return LastError();
  const int err = WriteFlushClose(file, data, size);
  if (err != 0) DeleteFileW(Widen(path).c_str());
  return err;
}

// The checks run in order: attributes, then directory, then the read-only attribute, then an open
// for writing that tests both the permission and the kind. After that comes a temporary file that
// replaces the target, or, where the folder refuses new files, a rewrite in place.
TReplaceResult ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size) {
  TReplaceResult r;
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    // Any failure other than "not found", such as access denied, stops here instead of being
    // treated as a missing file.
    const int err = LastError();
    if (err != ENOENT) {
      r.err = err;
      return r;
    }
  }
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    r.notRegular = true;
    r.kind = TFileKind::Directory;
    return r;
  }
  // A file the player made read-only is not replaced (the attribute is checked as such: an
  // administrator's open for writing could pass).
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
    r.err = EACCES;
    return r;
  }
  // This handle stays unset when there is no old file; its destructor closes it on every early
  // return.
  THandle existing(INVALID_HANDLE_VALUE);
  if (exists) {
    // Opening the file for writing shows whether it may be written.
    existing.h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!existing.Ok()) {
      r.err = LastError();
      return r;
    }
    if (const TFileKind kind = KindOfHandle(existing.h); kind != TFileKind::Regular) {
      r.notRegular = true;
      r.kind = kind;
      return r;
    }
  }
  // A temporary file of its own beside the target.
  std::string tmp;
  THandle file(INVALID_HANDLE_VALUE);
  int err = 0;
  // Stops at the first file created or the first error other than EEXIST. err keeps that error for
  // the checks below.
  for (int attempt = 0; attempt < 100 && !file.Ok(); ++attempt) {
    tmp = path + ".tmp." + UniqueSuffix();
    file.h = CreateNew(tmp);
    if (!file.Ok() && (err = LastError()) != EEXIST) break;
  }
  if (!file.Ok()) {
    if (existing.Ok() && (err == EACCES || err == EPERM)) {
      // The folder is closed but the file is writable: rewrite it in place.
      int e = WriteAll(existing.h, data, size);
      // The handle was just opened, so writing started at offset 0. SetEndOfFile cuts off the old
      // tail: an old file of 500 bytes rewritten with 300 ends at 300 bytes.
      if (e == 0 && !SetEndOfFile(existing.h)) e = LastError();
      if (e == 0 && !FlushFileBuffers(existing.h)) e = LastError();
      const int closed = existing.Close();
      r.err = e != 0 ? e : closed;
      return r;
    }
    r.err = err;
    return r;
  }
  // The old file must not be held open while it is replaced.
  existing.Close();
  err = WriteFlushClose(file, data, size);
  // The move's error is read before DeleteFileW can overwrite it. On success no folder sync
  // follows, since kReplace already writes the move through.
  if (err == 0 && !MoveWithRetry(tmp, path, kReplace)) err = LastError();
  if (err != 0) {
    DeleteFileW(Widen(tmp).c_str());
    r.err = err;
  }
  return r;
}

// An existing folder returns 0 before any attempt to make it.
int MakeOneFolder(const std::string& path, TFileKind* found) {
  const std::wstring wide = Widen(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  if (CreateDirectoryW(wide.c_str(), nullptr)) return 0;
  // The creation error is saved because the next GetFileAttributesW replaces it. If a folder
  // stands there after all, for example made by another process meanwhile, this still counts as
  // success. Anything else found there can only be reported as Regular.
  const DWORD code = GetLastError();
  attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    if (found) *found = TFileKind::Regular;
    return EEXIST;
  }
  // "\\server" and "\\server\share" of a network path are no folders one can make or see: the
  // folders below them are made (or fail) in the next steps.
  if (path.size() > 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    // Counts the separators after the leading pair: "\\server" has 0 and "\\server\share" has 1,
    // so both are passed over. "\\server\share\dir" has 2 and reports the error.
    const size_t more = std::count_if(path.begin() + 2, path.end(), IsPathSeparator);
    if (more <= 1) return 0;
  }
  return FromWindowsError(code);
}

TLogFile::~TLogFile() {
  // handle_ holds the HANDLE as an integer. INVALID_HANDLE_VALUE has the same bits as -1, so -1
  // stands for "not open".
  if (handle_ != -1) CloseHandle(HANDLE(handle_));
}

bool TLogFile::Open(const std::string& path) {
  if (handle_ != -1) CloseHandle(HANDLE(handle_));
  // CREATE_ALWAYS creates the file or empties it. Sharing lets the tests read it while the game
  // runs.
  const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = h == INVALID_HANDLE_VALUE ? -1 : intptr_t(h);
  return handle_ != -1;
}

bool TLogFile::IsOpen() const { return handle_ != -1; }

void TLogFile::Write(std::string_view text) {
  // Each line goes straight to WriteFile without buffering; a failed write is ignored.
  if (handle_ != -1) WriteAll(HANDLE(handle_), reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TFeedFile::~TFeedFile() {
  if (handle_ != -1) CloseHandle(HANDLE(handle_));
}

bool TFeedFile::Open(const std::string& path) {
  if (handle_ != -1) CloseHandle(HANDLE(handle_));
  // OPEN_EXISTING means a missing feed file makes Open fail; nothing is created.
  const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = h == INVALID_HANDLE_VALUE ? -1 : intptr_t(h);
  return handle_ != -1;
}

bool TFeedFile::IsOpen() const { return handle_ != -1; }

void TFeedFile::ReadNew(std::string& text) {
  if (handle_ == -1) return;
  const HANDLE h = HANDLE(handle_);
  // A disk file ends the loop when ReadFile returns zero bytes at its current end. A pipe is first
  // asked with PeekNamedPipe how much it holds. Any failure, such as a closed pipe, just ends this
  // call.
  const bool pipe = GetFileType(h) == FILE_TYPE_PIPE;
  char buffer[512];
  for (;;) {
    DWORD want = sizeof buffer;
    if (pipe) {
      // Only what is there: reading more from a pipe would wait for it.
      DWORD available = 0;
      if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
      want = std::min<DWORD>(want, available);
    }
    DWORD n = 0;
    if (!ReadFile(h, buffer, want, &n, nullptr) || n == 0) break;
    text.append(buffer, n);
  }
}

}  // namespace wv
