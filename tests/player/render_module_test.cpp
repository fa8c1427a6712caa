// `--render-module`: the WAV holds exactly the mixer's bytes, mono and stereo, with the
// module found at its base offset inside a file of any host name; bad usage is refused.
#include "frontend/render_module.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testkit/wav_file.h"
#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

ModuleWriter Tune() {
  ModuleWriter w;
  w.samples[0] = ModuleWriter::Constant(300, 0);
  for (int k = 0; k < 600; ++k) w.samples[0].data[k] = static_cast<std::uint8_t>(k * 7);
  w.samples[0].repeat_start = 100;
  w.samples[0].repeat_length = 200;
  for (int row = 0; row < 64; row += 2) {
    w.Set(0, row, 1 + row % 4, Note{static_cast<std::uint16_t>(200 + 10 * row), 1, 0x0, 0x47});
  }
  return w;
}

TEST(RenderModule, WritesTheMixersBytes) {
  for (bool stereo : {false, true}) {
    PlayerRig expected;
    ASSERT_EQ(expected.Load(Tune(), 11025, stereo), 0);
    std::vector<std::uint8_t> want;
    for (int i = 0; i < 5; ++i) {  // 2 s, in pieces other than the renderer's
      const auto piece = expected.Mix(4410);
      want.insert(want.end(), piece.begin(), piece.end());
    }

    testkit::TempDir dir;
    auto file = Tune().Bytes();
    file.insert(file.begin(), 1000, 0xAB);
    const auto in = dir.path() / "a long host name.bin";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    const auto out = dir.path() / "out.wav";
    std::vector<std::string> args = {in.string(), "--rate", "11025", "--seconds", "2",
                                     "--base",    "0x3E8",  "-o",    out.string()};
    if (stereo) args.push_back("--stereo");
    ASSERT_EQ(frontend::RenderModuleMain(args), 0);

    const testkit::WavFile wav = testkit::ReadWavFile(out);
    const std::uint16_t channels = stereo ? 2 : 1;
    EXPECT_EQ(wav.riff_tag, "RIFF");
    EXPECT_EQ(wav.riff_size, wav.file_size - 8);
    EXPECT_EQ(wav.channels, channels);
    EXPECT_EQ(wav.rate, 11025u);
    EXPECT_EQ(wav.byte_rate, 11025u * channels);
    EXPECT_EQ(wav.bits, 8);
    EXPECT_EQ(wav.data_size, want.size());
    ASSERT_GE(wav.data.size(), want.size());
    const std::vector<std::uint8_t> data(wav.data.begin(), wav.data.begin() + want.size());
    EXPECT_EQ(data, want) << stereo;
  }
}

TEST(RenderModule, RefusesBadUse) {
  testkit::TempDir dir;
  const auto mod = (dir.path() / "SONG.MOD").string();
  std::ofstream(mod, std::ios::binary) << std::string(2000, '\0');
  const auto out = (dir.path() / "o.wav").string();
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{mod, "--rate", "22050", "-o", out}, 0},
      {{mod, "-o", out}, 2},                                 // no rate
      {{mod, "--rate", "22050"}, 2},                         // no output
      {{mod, "--rate", "fast", "-o", out}, 2},               // not a number
      {{mod, "--rate", "100", "-o", out}, 2},                // out of range
      {{mod, "--rate", "22050", "--volume", "-o", out}, 2},  // unknown option
      {{(dir.path() / "NONE.MOD").string(), "--rate", "22050", "-o", out}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (c.code == 0) args.insert(args.end(), {"--seconds", "0.1"});
    EXPECT_EQ(frontend::RenderModuleMain(args), c.code) << c.args.size();
  }
}

}  // namespace
}  // namespace qor::testing
