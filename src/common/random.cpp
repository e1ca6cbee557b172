#include "common/random.h"

namespace wv {

TRandom& Rng() {
  static TRandom instance;
  return instance;
}

}  // namespace wv
