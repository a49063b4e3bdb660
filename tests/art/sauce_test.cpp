// The one SAUCE reader: every field, the comment block, the flags' meanings.
#include <gtest/gtest.h>

#include "art/sauce.h"
#include "tests/art/art_files.h"

namespace {

using art_files::SauceFields;

TEST(Sauce, EveryFieldAndWhereTheContentEnds) {
  // 0x15 sets bit 0 (non-blink), 2 in the spacing bits (9 pixels) and 2 in the aspect bits.
  SauceFields fields{.data_type = art::kSauceCharacter, .file_type = 1, .tinfo1 = 132, .tinfo2 = 60, .flags = 0x15,
                     .font_name = "IBM EGA43", .comments = {"first line", "second"}};
  std::string file = art_files::WithSauce("content", fields);
  std::optional<art::Sauce> sauce = art::ReadSauce(file);
  ASSERT_TRUE(sauce);
  EXPECT_EQ(sauce->title, "A piece");
  EXPECT_EQ(sauce->date, "20260101");
  EXPECT_EQ(sauce->data_type, art::kSauceCharacter);
  EXPECT_EQ(sauce->file_type, 1);
  EXPECT_EQ(sauce->tinfo1, 132);
  EXPECT_EQ(sauce->tinfo2, 60);
  EXPECT_EQ(sauce->comment_lines, 2);
  EXPECT_EQ(sauce->font_name, "IBM EGA43");
  // 7 is the length of "content"; the 0x1A mark, the COMNT block and the 128-byte record are not
  // counted.
  EXPECT_EQ(sauce->content_size, 7u);
  EXPECT_TRUE(sauce->NonBlink());
  EXPECT_EQ(sauce->LetterSpacing(), 9);
  EXPECT_EQ(sauce->AspectRatio(), 2);
}

TEST(Sauce, LetterSpacingAndAspectFromTheFlags) {
  // Spacing bits of 1 give 8 and 2 give 9, while 3 gives 0 like 0. Aspect bits of 1 give 1. 0x0B
  // combines non-blink, 8 and 1.
  const std::tuple<uint8_t, int, int, bool> cases[] = {
      {0x00, 0, 0, false}, {0x02, 8, 0, false}, {0x04, 9, 0, false}, {0x06, 0, 0, false},
      {0x08, 0, 1, false}, {0x0B, 8, 1, true},
  };
  for (auto [flags, spacing, aspect, non_blink] : cases) {
    std::optional<art::Sauce> sauce = art::ReadSauce(art_files::SauceRecord({.flags = flags}));
    ASSERT_TRUE(sauce);
    EXPECT_EQ(sauce->LetterSpacing(), spacing) << int(flags);
    EXPECT_EQ(sauce->AspectRatio(), aspect) << int(flags);
    EXPECT_EQ(sauce->NonBlink(), non_blink) << int(flags);
  }
}

TEST(Sauce, NoRecordOrAnIncompleteCommentBlock) {
  EXPECT_FALSE(art::ReadSauce(std::string(200, 'x')));
  // Dropping the first byte leaves 127 bytes, one short of a record.
  EXPECT_FALSE(art::ReadSauce(art_files::SauceRecord({}).substr(1)));
  std::string record = art_files::SauceRecord({.comments = {"a"}});
  // A record that counts comment lines the file does not have: the content runs to the record.
  std::optional<art::Sauce> sauce = art::ReadSauce("ab" + record.substr(5 + 64));
  ASSERT_TRUE(sauce);
  EXPECT_EQ(sauce->content_size, 2u);
}

TEST(FontCellOfName, TheFontsOfTheTextModes) {
  // A trailing " 437" after a known name is accepted, while "IBM VGA5" matches no name.
  const std::pair<std::string, std::optional<art::FontCell>> cases[] = {
      {"IBM VGA", art::FontCell{9, 16, 25}},  {"IBM VGA50", art::FontCell{8, 8, 50}},
      {"IBM EGA43", art::FontCell{8, 8, 43}}, {"IBM EGA", art::FontCell{8, 14, 25}},
      {"IBM VGA 437", art::FontCell{9, 16, 25}}, {"Amiga Topaz 1", std::nullopt}, {"IBM VGA5", std::nullopt},
  };
  for (const auto& [name, cell] : cases) {
    std::optional<art::FontCell> found = art::FontCellOfName(name);
    ASSERT_EQ(found.has_value(), cell.has_value()) << name;
    if (!cell) continue;
    EXPECT_EQ(found->width, cell->width) << name;
    EXPECT_EQ(found->height, cell->height) << name;
    EXPECT_EQ(found->rows, cell->rows) << name;
  }
}

TEST(Sauce, SpacingAndFontNameOnlyFromTextRecords) {
  std::string content(160 * 2, 'x');
  // A bitmap record with spacing, non-blink and a font name set leaves all three at their
  // defaults.
  art::Decoded bitmap = art::Decode(art::Format::kBin, art_files::WithSauce(
                                                           content, {.data_type = art::kSauceBitmap, .flags = 0x03,
                                                                     .font_name = "IBM VGA50"}));
  ASSERT_TRUE(bitmap.piece);
  EXPECT_EQ(bitmap.piece->letter_spacing, 0);
  EXPECT_FALSE(bitmap.piece->non_blink);
  EXPECT_EQ(bitmap.piece->font_name, "");
}

}  // namespace
