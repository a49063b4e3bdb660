// --convert writes no copy that the catalogue would have no room for, and a
// run without it decodes nothing: a picture is listed from its header alone.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <filesystem>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "collect/collect_lib.h"
#include "tools/collect_command.h"
#include "collect/picture_convert.h"
#include "host/pictures/graphicsmagick.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::string Gif() {
  host::StartGraphicsMagick();
  Magick::Image image(Magick::Geometry(8, 8), Magick::Color("red"));
  image.magick("GIF");
  Magick::Blob blob;
  image.write(&blob);
  return std::string(static_cast<const char*>(blob.data()), blob.length());
}

int Collect(const std::vector<std::string>& args, std::string& err) {
  collect::Options options;
  std::string error;
  EXPECT_TRUE(collect::ParseArguments(args, options, error)) << error;
  std::istringstream in;
  std::ostringstream out, errors;
  collect::Terminal io{in, out, errors, false, false};
  int code = collect::RunCollect(options, io);
  err = errors.str();
  return code;
}

TEST(ConvertLimit, NoCopyPastTheCatalogueAndNoDecodingWithoutConvert) {
  TempDir dir;
  for (int i = 0; i < 200; ++i) {
    std::string name = "P";  // appended: "P" + a temporary draws a false -Wrestrict warning from g++ 12 at -O3
    name += std::to_string(i) + ".ANS";
    dir.Write(name, "x");
  }
  dir.Write("zz.gif", Gif());
  dir.Write("bad.gif", "GIF89a and nothing a decoder could use");
  std::string err;
  // Listed from the header alone: the broken one is found out by the decoder's header read.
  EXPECT_EQ(Collect({"--dry-run"}, err), collect::kExitOk);
  EXPECT_NE(err.find("\"bad.gif\": not a picture that can be decoded"), std::string::npos) << err;
  EXPECT_NE(err.find("\"zz.gif\": GIF picture; --convert"), std::string::npos) << err;
  EXPECT_EQ(Collect({"--convert"}, err), collect::kExitOk);
  EXPECT_NE(err.find("\"zz.gif\": the catalogue holds 200 entries"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists("ZZ~C.PCX"));
  fs::remove("P0.ANS");
  EXPECT_EQ(Collect({"--convert", "--force"}, err), collect::kExitOk);
  EXPECT_TRUE(fs::exists("ZZ~C.PCX")) << err;
}

}  // namespace
