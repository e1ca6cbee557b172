#include "common/random.h"

namespace wv {

TRandom& Rng() {
  // One per thread: the game runs on one thread, and the hall-of-fame server verifies several
  // recordings at once, each on its own thread with its own draws.
  static thread_local TRandom instance;
  return instance;
}

}  // namespace wv
