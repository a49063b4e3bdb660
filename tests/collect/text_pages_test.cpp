// Text files of a made collection reach the page with DOS line ends and in
// code page 437; everything after a Ctrl-Z stays as it was.
#include <gtest/gtest.h>

#include "collect/text_pages.h"

namespace {

TEST(TextPageForViewer, LineEndsAndUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"one\r\ntwo\rthree\n\nfour", "one\r\ntwo\r\nthree\r\n\r\nfour"},
      {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n", "Gr\x81\xE1" "e aus K\x94ln\r\n"},
      {"\xEF\xBB\xBF\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 \xC5\x91 \xE2\x98\x83", "\"quoted\" - o ?"},
      {"\xB0\xB1\xB2 art\n", "\xB0\xB1\xB2 art\r\n"},  // not UTF-8: code page 437 already
      {"end\n\x1aSAUCE\n\xC3\xBC", "end\r\n\x1aSAUCE\n\xC3\xBC"},
      {"\x1b[1mbold\x1b[0m\n", "\x1b[1mbold\x1b[0m\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(collect::TextPageForViewer(c.in), c.out) << c.in;
}

}  // namespace
