#include "shell/paths.h"

#include <cerrno>
#include <filesystem>

#include "common/files.h"

namespace wv {
namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string ShareDirOf(const TPathInputs& in) {
  if (in.exe.empty()) return "";
  return (fs::path(in.exe).parent_path() / in.binToShare).lexically_normal().string();
}

TGamePaths DecideGamePaths(const TPathInputs& in) {
  TGamePaths p;
  p.installed = !in.exe.empty() && fs::path(in.exe).filename() == in.command && in.shareExists;
  if (!p.installed) {
    p.programDir = WithSlash(in.cwd.empty() ? "." : in.cwd);
    p.dataDir = p.programDir;
    p.scoreFile = "score.hsf";  // the working directory, as it has always been
    return p;
  }
  p.programDir = WithSlash(ShareDirOf(in));
  // XDG: a relative XDG_DATA_HOME is invalid and ignored; the default is ~/.local/share.
  std::string base;
  if (!in.xdgDataHome.empty() && in.xdgDataHome.front() == '/') {
    base = in.xdgDataHome;
  } else if (!in.home.empty() && in.home.front() == '/') {
    base = (fs::path(in.home) / ".local/share").string();
  }
  if (base.empty()) return p;  // no data folder at all
  p.dataDir = WithSlash((fs::path(base) / in.command).lexically_normal().string());
  p.scoreFile = p.dataDir + "score.hsf";
  return p;
}

std::string MakeFolder(const std::string& dir) {
  // Every missing component from the top down; folders that exist are left as they are.
  const fs::path target = FsPath(dir).lexically_normal();
  fs::path sofar;
  for (const fs::path& part : target) {
    sofar /= part;
    if (part.empty() || part == "/") continue;
    TFileKind found = TFileKind::Other;
    const int err = MakeOneFolder(sofar.string(), &found);
    if (err == 0) continue;
    std::string message = "Der Ordner \"";
    message += target.string();
    message += "\" kann nicht angelegt werden (";
    if (err == EEXIST) {
      message += "\"";
      message += sofar.string();
      message += "\" ist ";
      message += found == TFileKind::Regular ? std::string("eine Datei") : FileKindText(found);
      message += ", kein Ordner";
    } else {
      message += SystemErrorText(err);
    }
    message += ")";
    return message;
  }
  return "";
}

}  // namespace wv
