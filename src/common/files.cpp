#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace wv {

std::string SystemErrorText(int err) {
  switch (err) {
    case EACCES: return "Zugriff verweigert";
    case EPERM: return "Vorgang nicht erlaubt";
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Verzeichnis";
    case EISDIR: return "Ist ein Verzeichnis";
    case EROFS: return "Das Dateisystem ist nur lesbar";
    case ENOSPC: return "Kein Platz mehr auf dem Datenträger";
    case EDQUOT: return "Speicherplatz-Kontingent überschritten";
    case EFBIG: return "Datei zu groß";
    case EIO: return "Ein-/Ausgabefehler";
    case ELOOP: return "Zu viele Ebenen symbolischer Verknüpfungen";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case EBUSY: return "Gerät oder Datei ist belegt";
    case ETXTBSY: return "Datei ist belegt";
    case EEXIST: return "Datei existiert bereits";
    case ENXIO: return "Gerät oder Adresse nicht gefunden";
    case ENODEV: return "Kein passendes Gerät";
    case EAGAIN: return "Vorübergehend nicht verfügbar";
    case EINTR: return "Unterbrochen";
    case EINVAL: return "Ungültiges Argument";
    case ENOMEM: return "Nicht genügend Speicher";
    case EXDEV: return "Verknüpfung über Dateisystemgrenzen hinweg";
    case ESTALE: return "Veraltete Dateizugriffsnummer";
    case EBADF: return "Ungültige Dateizugriffsnummer";
    case EPIPE: return "Gegenseite geschlossen";
    default: return "Systemfehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
  }
}

std::string FileKindText(mode_t mode) {
  if (S_ISDIR(mode)) return "ein Verzeichnis";
  if (S_ISFIFO(mode)) return "eine benannte Pipe (FIFO)";
  if (S_ISSOCK(mode)) return "ein Socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "eine Gerätedatei";
  if (S_ISLNK(mode)) return "eine symbolische Verknüpfung";
  return "keine gewöhnliche Datei";
}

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
    r.kind = st.st_mode;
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
    r.kind = st.st_mode;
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

// Writes bytes to a new unique temporary file in dir and flushes it to disk; returns its path.
std::string WriteTemporary(const std::string& dir, const std::vector<uint8_t>& bytes, const std::string& target,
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
  const std::string tmp = WriteTemporary(dir, bytes, path, mode);
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  SyncFolder(dir);
}


}  // namespace wv
