// The tests here convert pictures as the programs do: with GraphicsMagick
// handed in as the decoder.
#include <gtest/gtest.h>

#include "host/pictures/graphicsmagick.h"

namespace {

class GraphicsMagickDecoder : public testing::Environment {
 public:
  void SetUp() override { host::UseGraphicsMagick(); }
};

[[maybe_unused]] testing::Environment* const decoder = testing::AddGlobalTestEnvironment(new GraphicsMagickDecoder);

}  // namespace
