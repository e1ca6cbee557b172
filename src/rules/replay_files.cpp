#include "rules/replay_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "common/files.h"
#include "rules/replay_fields.h"

namespace wv {
using namespace replay_fields;

TReplayReadResult ReadReplayFile(const std::string& path) {
  TReplayReadResult out;
  auto fail = [&](TReplayError e, std::string message) {
    out.Error = e;
    out.Message = std::move(message);
    return std::move(out);
  };
  // Only a regular file is read, without blocking: a FIFO or device under the name is refused.
  std::vector<uint8_t> bytes;
  const TReadResult read = ReadRegularFile(path, kMaxFileBytes, bytes);
  if (read.notRegular) return fail(TReplayError::NotAReplay, "ist keine Datei");
  if (!read.ok) return fail(TReplayError::NotAReplay, "kann nicht gelesen werden: " + SystemErrorText(read.err));
  if (read.truncated) return fail(TReplayError::NotAReplay, "ist zu groß für eine Aufzeichnung");
  return DecodeReplay(bytes.data(), bytes.size());
}

std::string WriteNewFile(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& bytes) {
  const std::string tmp = WriteTemporary(dir, bytes, dir + "/" + stem + ".wvr");
  for (int n = 1; n <= 10000; ++n) {
    std::string path = dir + "/" + stem;
    if (n > 1) path.append("-").append(std::to_string(n));
    path.append(".wvr");
    // A hard link never replaces an existing file: a name taken in the meantime is skipped.
    if (::link(tmp.c_str(), path.c_str()) == 0) {
      ::unlink(tmp.c_str());
      SyncFolder(dir);
      return path;
    }
    if (errno == EEXIST) continue;
    // File systems without hard links (a browser's refuses them with EMLINK): take the first
    // free name (checked, then renamed).
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS ||
        errno == EMLINK) {
      struct stat st{};
      if (::lstat(path.c_str(), &st) == 0) continue;
      if (::rename(tmp.c_str(), path.c_str()) == 0) {
        SyncFolder(dir);
        return path;
      }
    }
    const int err = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  ::unlink(tmp.c_str());
  throw std::runtime_error("kein freier Name für '" + dir + "/" + stem + ".wvr'");
}

}  // namespace wv
