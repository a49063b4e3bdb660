#include "tools/lib/demo_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

TEST(DemoPages, EachPageEndsWithOneEndMarker) {
  for (const auto& [name, bytes] : tools::DemoPages()) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find('\x1a'), bytes.size() - 1);
  }
}

TEST(DemoPages, TheScrollingPageIsLongerThanAScreen) {
  for (const auto& [name, bytes] : tools::DemoPages()) {
    if (name == "SCROLL.ANS") {
      EXPECT_GT(std::count(bytes.begin(), bytes.end(), '\n'), 50);
    }
  }
}

// The catalogue in demo/ names the generated pages, pictures and program.
TEST(DemoPages, CatalogueNamesWhatIsGenerated) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/demo/vlmview.dat", std::ios::binary);
  ASSERT_TRUE(in);
  std::set<std::string> pages;
  for (const auto& page : tools::DemoPages()) pages.insert(page.first);
  const std::set<std::string> others = {"PLASMA.PCX", "LOGO.PCX", "GRADIENT.PCX", "HELLO"};
  std::string line;
  int entries = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ASSERT_EQ(line.size(), 48u) << line;
    std::string name = line.substr(0, 12);
    name.erase(name.find_last_not_of(' ') + 1);
    const std::set<std::string>& known = line.back() == 'A' ? pages : others;
    EXPECT_TRUE(known.count(name)) << name;
    ++entries;
  }
  EXPECT_EQ(entries, 12);
}

}  // namespace
