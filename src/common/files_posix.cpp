// The file helpers on POSIX systems (Linux, and the browser's file system under emscripten).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "common/files.h"
#include "common/files_internal.h"

namespace wv {

namespace {

TFileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return TFileKind::Regular;
  if (S_ISDIR(mode)) return TFileKind::Directory;
  if (S_ISFIFO(mode)) return TFileKind::Fifo;
  if (S_ISSOCK(mode)) return TFileKind::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return TFileKind::Device;
  if (S_ISLNK(mode)) return TFileKind::Link;
  return TFileKind::Other;
}

// Writes all bytes at the descriptor's position, going on after partial writes and
// interruptions. Returns 0 or an errno.
int WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= size_t(n);
  }
  return 0;
}

std::string WriteTemporaryWithMode(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& target,
                                   mode_t mode) {
  std::string tmpl = (dir.empty() ? std::string(".") : dir) + "/.wynball-XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("'" + target + "' kann nicht geschrieben werden: " + SystemErrorText(errno));
  ::fchmod(fd, mode & 0777);
  int err = WriteAll(fd, bytes.data(), bytes.size());
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmpl.c_str());
    throw std::runtime_error("'" + target + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  return tmpl;
}

// A name that no other writer uses: the process, a counter and the clock.
std::string UniqueSuffix() {
  static std::atomic<uint64_t> counter{0};
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint64_t mix = (uint64_t(ts.tv_nsec) << 20) ^ uint64_t(ts.tv_sec) ^ (++counter << 40);
  char text[48];
  std::snprintf(text, sizeof text, "%ld.%llx", long(::getpid()), static_cast<unsigned long long>(mix));
  return text;
}

}  // namespace

std::string SystemErrorText(int err) { return ErrnoText(err); }

std::string ErrorCodeText(const std::error_code& code) { return SystemErrorText(code.value()); }

TReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
  TReadResult r;
  bytes.clear();
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    r.err = errno;
    r.missing = r.err == ENOENT;
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.notRegular = true;
    r.kind = KindOf(st.st_mode);
    return r;
  }
  // Non-blocking, so that a FIFO slipped in after the check cannot hold start-up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    r.err = errno;
    r.missing = r.err == ENOENT;
    return r;
  }
  if (::fstat(fd, &st) != 0) {
    r.err = errno;
    ::close(fd);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.notRegular = true;
    r.kind = KindOf(st.st_mode);
    ::close(fd);
    return r;
  }
  // The buffer grows with what is read, from the size the file claims, up to maxBytes.
  const size_t claimed = st.st_size > 0 ? size_t(st.st_size) : 0;
  bytes.resize(std::min(maxBytes, std::max<size_t>(claimed, 4096)));
  size_t got = 0;
  while (got < maxBytes) {
    if (got == bytes.size()) bytes.resize(std::min(maxBytes, 2 * bytes.size()));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.err = errno;
      ::close(fd);
      bytes.clear();
      return r;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  if (got == maxBytes) {
    uint8_t extra;
    ssize_t n;
    do n = ::read(fd, &extra, 1);
    while (n < 0 && errno == EINTR);
    r.truncated = n > 0;
  }
  ::close(fd);
  bytes.resize(got);
  r.ok = true;
  return r;
}

bool IsPathSeparator(char c) { return c == '/'; }

std::string RightsHint() { return " (chmod u+rw)"; }

std::string JoinPath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolder(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
#ifdef __EMSCRIPTEN__
  // In a browser the files live in the page's memory until the page copies them into the
  // browser's storage: that starts now.
  EM_ASM({ if (Module["persist"]) Module["persist"](); });
#endif
}

std::string WriteTemporary(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& target) {
  return WriteTemporaryWithMode(dir, bytes, target, 0644);
}

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return at;
    target.resize(size_t(n));
    if (target.empty()) return at;
    at = target.front() == '/' ? target : DirName(at) + "/" + target;
  }
  throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(ELOOP));
}

int ResolveLinks(const std::string& path, std::string& target) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) {
      const int err = errno;
      if (err != ENOENT) return err;
      target = p;  // nothing there yet: this is where the file will be made
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      target = p;
      return 0;
    }
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    link.resize(size_t(n));
    p = (!link.empty() && link[0] == '/') ? link : DirName(p) + "/" + link;
  }
  return ELOOP;
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  // A link is followed: the file it points to is replaced, so the player's real file (kept in
  // another folder, shared between computers) gets the new contents and the link stays.
  const std::string file = FollowLinks(path);
  const std::string dir = DirName(file);
  mode_t mode = 0644;
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0) {
    // A file the player made read-only stays as it is; renaming over it would replace it anyway.
    if (S_ISREG(st.st_mode) && ::access(file.c_str(), W_OK) != 0 && errno == EACCES)
      throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: die Datei ist schreibgeschützt");
    if (S_ISREG(st.st_mode)) mode = st.st_mode & 0777;
  }
  const std::string tmp = WriteTemporaryWithMode(dir, bytes, path, mode);
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  SyncFolder(dir);
}

int MoveToFreeName(const std::string& from, const std::string& path) {
  // A hard link never replaces an existing file.
  if (::link(from.c_str(), path.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  const int err = errno;
  if (err == EEXIST) return EEXIST;
  // File systems without hard links (a browser's refuses them with EMLINK): the name is checked,
  // then renamed to.
  if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) return EEXIST;
    if (::rename(from.c_str(), path.c_str()) == 0) return 0;
  }
  return errno;
}

int RenameReplacing(const std::string& from, const std::string& path) {
  return ::rename(from.c_str(), path.c_str()) == 0 ? 0 : errno;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

int CreateNewFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = WriteAll(fd, data, size);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(path.c_str());
  return err;
}

TReplaceResult ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size) {
  TReplaceResult r;
  // A symlinked file stays a symlink: its target is replaced.
  std::string target;
  if ((r.err = ResolveLinks(path, target)) != 0) return r;
  struct stat st{};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    r.notRegular = true;
    r.kind = KindOf(st.st_mode);
    return r;
  }
  int existing = -1;
  if (exists) {
    // A file the player made read-only is not replaced.
    existing = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing < 0) {
      r.err = errno;
      return r;
    }
  }

  // A temporary file of its own: a unique name, never an existing file or a planted symlink.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = target + ".tmp." + UniqueSuffix();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    if (existing >= 0 && (err == EACCES || err == EPERM)) {
      // The folder is closed but the file is writable: rewrite it in place (the descriptor has
      // just been opened, so writing starts at the file's beginning).
      int e = WriteAll(existing, data, size);
      if (e == 0 && ::ftruncate(existing, off_t(size)) != 0) e = errno;
      if (e == 0 && ::fsync(existing) != 0) e = errno;
      if (::close(existing) != 0 && e == 0) e = errno;
      r.err = e;
      return r;
    }
    if (existing >= 0) ::close(existing);
    r.err = err;
    return r;
  }
  if (existing >= 0) {
    // The new file keeps the old one's permissions (and owner, where that is allowed).
    ::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the player's own file simply stays the player's.
    }
    ::close(existing);
  }
  int err = WriteAll(fd, data, size);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    r.err = err;
    return r;
  }
  // Make the rename itself durable; a failure here no longer endangers the data.
  SyncFolder(DirName(target));
  return r;
}

int MakeOneFolder(const std::string& path, TFileKind* found) {
  if (::mkdir(path.c_str(), 0700) == 0) return 0;
  const int err = errno;
  if (err != EEXIST) return err;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  if (found) *found = KindOf(st.st_mode);
  return EEXIST;
}

TLogFile::~TLogFile() {
  if (handle_ >= 0) ::close(int(handle_));
}

bool TLogFile::Open(const std::string& path) {
  if (handle_ >= 0) ::close(int(handle_));
  handle_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return handle_ >= 0;
}

bool TLogFile::IsOpen() const { return handle_ >= 0; }

void TLogFile::Write(std::string_view text) {
  if (handle_ >= 0) WriteAll(int(handle_), reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TFeedFile::~TFeedFile() {
  if (handle_ >= 0) ::close(int(handle_));
}

bool TFeedFile::Open(const std::string& path) {
  if (handle_ >= 0) ::close(int(handle_));
  handle_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return handle_ >= 0;
}

bool TFeedFile::IsOpen() const { return handle_ >= 0; }

void TFeedFile::ReadNew(std::string& text) {
  if (handle_ < 0) return;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(int(handle_), buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
}

}  // namespace wv
