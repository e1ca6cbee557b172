// How message boxes show UTF-8 text on POSIX systems: in the locale the environment names, when
// that is a UTF-8 one, else in another UTF-8 locale the system has.
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdlib>

#include "common/message.h"

namespace wv {

TMessageLocale MessageLocale() {
  auto utf8 = [](const char* name) {
    locale_t loc = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr));
    if (!loc) return false;
    const char* codeset = nl_langinfo_l(CODESET, loc);
    const bool is = codeset && (!strcasecmp(codeset, "UTF-8") || !strcasecmp(codeset, "utf8"));
    freelocale(loc);
    return is;
  };
  TMessageLocale result;
  if (utf8("")) return result;  // the environment's own locale
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (utf8(name)) {
      result.useLocale = name;
      return result;
    }
  }
  result.spellOut = true;
  return result;
}

TScopedMessageLocale::TScopedMessageLocale(const TMessageLocale& how) {
  if (how.useLocale.empty()) return;
  set_ = true;
  const char* oldAll = std::getenv("LC_ALL");
  hadAll_ = oldAll != nullptr;
  if (oldAll) keptAll_ = oldAll;
  setenv("LC_ALL", how.useLocale.c_str(), 1);
}

TScopedMessageLocale::~TScopedMessageLocale() {
  if (!set_) return;
  if (hadAll_) setenv("LC_ALL", keptAll_.c_str(), 1);
  else unsetenv("LC_ALL");
}

}  // namespace wv
