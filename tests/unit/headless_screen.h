// A headless 640 x 480 back surface and the real pictures, made once for a suite of tests.
#pragma once
#include <gtest/gtest.h>

#include "media/display.h"
#include "media/imagelist.h"

namespace wv {

template <class Base = testing::Test>
class HeadlessScreen : public Base {
 protected:
  static void SetUpTestSuite() {
    display_ = new TDXDraw;
    display_->SetHeadless(true);
    display_->Initialize();
    pictures_ = new TDXImageList;
    pictures_->LoadEmbedded();
  }
  static void TearDownTestSuite() {
    delete pictures_;
    delete display_;
    pictures_ = nullptr;
    display_ = nullptr;
  }
  static inline TDXDraw* display_ = nullptr;
  static inline TDXImageList* pictures_ = nullptr;
};

}  // namespace wv
