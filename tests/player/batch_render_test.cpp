// Rendering in stretches gives the same bytes as one interrupt at a time.
#include "player/batch_render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pc/machine.h"
#include "player/interrupt.h"
#include "player/player.h"
#include "tests/player/module_fixture.h"
#include "tests/support/corpus.h"

namespace {

using player_testing::ModuleBytes;

struct Render {
  std::vector<uint8_t> bytes;
  uint16_t positions[4];
};

// Plays `file` from the start and renders `count` interrupts either way.
Render RenderModule(const std::string& file, bool stereo, bool stretches, uint16_t rate, uint32_t count) {
  pc::ResetMachine();
  player::ResetPlayerState();
  player::ModSetVolumes(255, 200, 128, 64);
  uint16_t result = 0;
  player::ModPlayZ(result, 0, rate, 0, 4, file.c_str());
  EXPECT_EQ(result, 0) << file;
  Render render;
  const uint8_t word = player::Module.WordAddressing;
  if (stretches) {
    const uint32_t channels = stereo ? 2 : 1;
    render.bytes.resize(size_t{count} * channels);
    for (uint32_t done = 0; done < count;) {
      done += player::RenderCaptured(stereo, word, std::span(render.bytes).subspan(size_t{done} * channels));
    }
  } else {
    auto handler = player::BuildHandler(stereo ? player::StereoCaptureRecipe : player::MonoCaptureRecipe, word);
    player::RunCaptured(handler, count, render.bytes);
  }
  for (int i = 0; i < 4; ++i) render.positions[i] = player::Voices[i].Position;
  player::ModStop();
  return render;
}

void ExpectSameRender(const std::string& file, uint16_t rate, uint32_t count) {
  for (bool stereo : {false, true}) {
    Render one = RenderModule(file, stereo, false, rate, count);
    Render stretched = RenderModule(file, stereo, true, rate, count);
    ASSERT_EQ(one.bytes.size(), stretched.bytes.size()) << file;
    auto diff = std::mismatch(one.bytes.begin(), one.bytes.end(), stretched.bytes.begin());
    EXPECT_TRUE(diff.first == one.bytes.end())
        << file << (stereo ? " stereo" : " mono") << ": first difference at byte " << (diff.first - one.bytes.begin());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(one.positions[i], stretched.positions[i]) << file << " voice " << i;
  }
}

// Loop start and length in words for sample `number` of a built module.
void Loop(std::string& bytes, int number, uint16_t start, uint16_t length) {
  const size_t record = 20 + 30 * (number - 1);
  bytes[record + 26] = static_cast<char>(start >> 8);
  bytes[record + 27] = static_cast<char>(start);
  bytes[record + 28] = static_cast<char>(length >> 8);
  bytes[record + 29] = static_cast<char>(length);
}

class BatchRenderTest : public player_testing::PlayerTest {};

TEST_F(BatchRenderTest, BuiltModulesWithEveryKindOfCell) {
  // Pattern bytes that walk through notes, samples and effects; samples of
  // every size class, one long enough for word addressing.
  struct Case {
    const char* name;
    uint16_t long_sample_words;
    uint16_t rate;
  } cases[] = {{"BYTE.MOD", 4000, 20000}, {"WORD.MOD", 40000, 10000}, {"TINY.MOD", 2, 16000}};
  for (const auto& c : cases) {
    ModuleBytes module;
    module.SongLength(3).Order(1, 1).Order(2, 2);
    module.Sample(1, 1).Sample(2, 300).Sample(3, c.long_sample_words).Sample(5, 1200).Sample(17, 64);
    std::string bytes = module.Build();
    Loop(bytes, 2, 100, 150);
    Loop(bytes, 5, 0, 1200);
    Loop(bytes, 3, c.long_sample_words / 2, c.long_sample_words / 2);
    std::ofstream(c.name, std::ios::binary) << bytes;
    ExpectSameRender(c.name, c.rate, 200000);
  }
}

TEST_F(BatchRenderTest, ChipLoopsAtEveryRate) {
  // Loops of 2 to 64 bytes come round every few samples (taken back inside
  // the mixing loop), longer ones now and then; at the low rates the voices
  // step over several bytes a sample.
  ModuleBytes module;
  module.SongLength(2).Order(1, 1);
  for (int s = 1; s <= 31; ++s) module.Sample(s, static_cast<uint16_t>(8 * s), "", static_cast<uint8_t>(2 * s + 1));
  std::string bytes = module.Build();
  for (int s = 1; s <= 31; ++s) Loop(bytes, s, static_cast<uint16_t>(s % 3), static_cast<uint16_t>(s + 1));
  std::ofstream("CHIP.MOD", std::ios::binary) << bytes;
  for (uint16_t rate : {4661, 11000, 20000, 44100}) ExpectSameRender("CHIP.MOD", rate, 60000);
}

TEST_F(BatchRenderTest, RealModules) {
  VELMORA_NEED_CORPUS("mod");
  const std::filesystem::path corpus = testing_support::CorpusPath("mod");
  int rendered = 0;
  std::string not_loaded;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 52 || name.find(' ') != std::string::npos) continue;
    std::filesystem::copy_file(entry.path(), name, std::filesystem::copy_options::overwrite_existing);
    pc::ResetMachine();
    player::ResetPlayerState();
    uint16_t result = 0;
    player::ModPlayZ(result, 0, 20000, 0, 4, name.c_str());
    player::ModStop();
    if (result != 0) {
      not_loaded += " " + name;
      continue;
    }
    ExpectSameRender(name, 20000, 120000);
    ++rendered;
  }
  // A corpus none of whose modules load compares nothing.
  EXPECT_GT(rendered, 0) << "no module of " << corpus << " loaded; not loaded:" << not_loaded;
}

}  // namespace
