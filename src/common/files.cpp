// The parts of the file helpers that are the same on every platform.
#include "common/files.h"

#include <cerrno>
#include <cstring>

#include "common/files_internal.h"

namespace wv {

// Turns an errno value into the German text the player sees. Each known value has its own wording.
// EDQUOT and ESTALE are compiled in only where the platform defines them. Any other value goes to
// the default branch, which keeps the number and the C library's own text so the message still has
// something to go on.
std::string ErrnoText(int err) {
  switch (err) {
    case EACCES: return "Zugriff verweigert";
    case EPERM: return "Vorgang nicht erlaubt";
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Verzeichnis";
    case EISDIR: return "Ist ein Verzeichnis";
    case EROFS: return "Das Dateisystem ist nur lesbar";
    case ENOSPC: return "Kein Platz mehr auf dem Datenträger";
#ifdef EDQUOT
    case EDQUOT: return "Speicherplatz-Kontingent überschritten";
#endif
    case EFBIG: return "Datei zu groß";
    case EIO: return "Ein-/Ausgabefehler";
    case ELOOP: return "Zu viele Ebenen symbolischer Verknüpfungen";
    case ENAMETOOLONG: return "Dateiname zu lang";
    // Both the per-process limit and the system-wide limit on open files give the player the same
    // message.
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
#ifdef ESTALE
    case ESTALE: return "Veraltete Dateizugriffsnummer";
#endif
    case EBADF: return "Ungültige Dateizugriffsnummer";
    case EPIPE: return "Gegenseite geschlossen";
    // An unlisted value such as 71 becomes "Systemfehler 71 (" followed by strerror's text and
    // ")".
    default: return "Systemfehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
  }
}

// Only the non-regular kinds have their own wording. Other, and any value not listed, falls to the
// general "not an ordinary file" text.
std::string FileKindText(TFileKind kind) {
  switch (kind) {
    case TFileKind::Directory: return "ein Verzeichnis";
    case TFileKind::Fifo: return "eine benannte Pipe (FIFO)";
    case TFileKind::Socket: return "ein Socket";
    case TFileKind::Device: return "eine Gerätedatei";
    case TFileKind::Link: return "eine symbolische Verknüpfung";
    default: return "keine gewöhnliche Datei";
  }
}

}  // namespace wv
