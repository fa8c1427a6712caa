// The player through the card: started, fed once a frame and stopped as the show does, the
// card plays exactly the mixer's bytes, each block but its last byte, back to back.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/machine.h"
#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

class Capture : public platform::AudioSink {
 public:
  void OnAudio(platform::Time, platform::AudioFormat f, std::span<const std::uint8_t> s) override {
    format = f;
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  platform::AudioFormat format;
  std::vector<std::uint8_t> bytes;
};

ModuleWriter Melody() {
  ModuleWriter w;
  for (int i = 0; i < 3; ++i) {
    auto& s = w.samples[i];
    s.words = 700;
    for (int k = 0; k < 1400; ++k)
      s.data.push_back(static_cast<std::uint8_t>((k * (5 + 2 * i)) ^ (k >> 3)));
    s.repeat_start = 100;
    s.repeat_length = 500;
  }
  for (int row = 0; row < 64; ++row) {
    w.Set(0, row, 1 + row % 4,
          Note{static_cast<std::uint16_t>(300 + 7 * row), static_cast<std::uint8_t>(1 + row % 3),
               0xA, 0x01});
  }
  return w;
}

TEST(Playback, CardPlaysEachBlockButItsLastByte) {
  for (bool stereo : {false, true}) {
    platform::MachineConfig config;
    config.blaster.model = stereo ? platform::BlasterModel::kPro : platform::BlasterModel::kSb2;
    PlayerRig rig(config);
    rig.WriteFile("SONG.MOD", Melody().Bytes());
    Capture capture;
    rig.machine->SetAudioSink(&capture);
    auto& music = rig.program->music;
    const std::uint16_t rate = 11000;
    music.StartMusic("SONG.MOD", rate, static_cast<std::uint8_t>(config.blaster.irq));
    music.MixBudget = 32000;
    music.ServiceMusic();
    music.MixBudget = rate / 70 + 10;
    // Paced by the clock, as the show's frames are: the mixing's own time is part of
    // each frame.
    platform::Time next = rig.machine->Now();
    for (int frame = 0; frame < 70 * 4; ++frame) {
      next += platform::Micros(14286);
      rig.machine->Spend(next - rig.machine->Now());
      music.ServiceMusic();
    }
    const std::uint16_t mix_length = rig.program->player.MixLength;
    music.StopMusic();
    rig.machine->SetAudioSink(nullptr);
    ASSERT_EQ(capture.format.channels, stereo ? 2 : 1);

    // The same module mixed on its own, cut into blocks as the card plays them: in stereo
    // the transfers from buffer B start one byte later.
    PlayerRig alone;
    ASSERT_EQ(alone.Load(Melody(), rate, stereo), 0);
    std::vector<std::uint8_t> want;
    for (int block = 0; want.size() < capture.bytes.size(); ++block) {
      const auto bytes = alone.Mix(static_cast<std::uint16_t>(mix_length / (stereo ? 2 : 1)));
      ASSERT_EQ(bytes.size(), mix_length);
      const int skip = stereo && block % 2 == 1 ? 1 : 0;
      want.insert(want.end(), bytes.begin() + skip, bytes.end() - 1 + skip);
    }

    // Before the first block the card plays silence; from there on, the blocks follow. The
    // music itself begins with silence up to the first row, so the blocks are found by the
    // first sound in them.
    const auto sound = static_cast<std::size_t>(
        std::find_if(want.begin(), want.end(), [](std::uint8_t b) { return b != 128; }) -
        want.begin());
    ASSERT_LT(sound + 64, want.size());
    const auto heard = std::search(capture.bytes.begin(), capture.bytes.end(), want.begin() + sound,
                                   want.begin() + sound + 64);
    ASSERT_GE(heard - capture.bytes.begin(), static_cast<std::ptrdiff_t>(sound)) << stereo;
    const auto first = heard - static_cast<std::ptrdiff_t>(sound);
    EXPECT_TRUE(std::all_of(capture.bytes.begin(), first, [](std::uint8_t b) { return b == 128; }));
    const auto played = static_cast<std::size_t>(capture.bytes.end() - first);
    ASSERT_GT(played, 3u * mix_length);
    EXPECT_TRUE(std::equal(first, capture.bytes.end() - mix_length, want.begin())) << stereo;
  }
}

}  // namespace
}  // namespace qor::testing
