// Message boxes on Windows take UTF-8 text as it is (SDL hands it to the system as UTF-16),
// whatever code page the system uses.
#include "common/message.h"

namespace wv {

TMessageLocale MessageLocale() { return {}; }

TScopedMessageLocale::TScopedMessageLocale(const TMessageLocale&) {}

TScopedMessageLocale::~TScopedMessageLocale() = default;

}  // namespace wv
