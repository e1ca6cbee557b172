// Drawing the broom board while it shows.
#include "objects/broomchange.h"

#include "media/display.h"
#include "media/imagelist.h"

namespace wv {

void TBroomchange::Draw(TDXDraw& display, TDXImageList& pictures) {
  if (BoardTime > 0) pictures.Find("Broomboards").Draw(display.Surface(), 200, 0, Current);
}

}  // namespace wv
