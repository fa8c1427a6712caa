// `--render-module`: the WAV holds exactly the mixer's bytes, mono and stereo, with the
// module found at its base offset inside a file of any host name, and stops at the WAV
// format's size limit; with --sound-output it holds those bytes as qor plays them, 16-bit;
// bad usage is refused.
#include "frontend/render_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "frontend/record/wav_header.h"
#include "frontend/sound_output/host_converter.h"
#include "testkit/host_faults.h"
#include "testkit/stderr_capture.h"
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

// The mixer's bytes for 2 s at 11025 Hz, in pieces other than the renderer's.
std::vector<std::uint8_t> Expected(const ModuleWriter& tune, bool stereo) {
  PlayerRig expected;
  EXPECT_EQ(expected.Load(tune, 11025, stereo), 0);
  std::vector<std::uint8_t> want;
  for (int i = 0; i < 5; ++i) {
    const auto piece = expected.Mix(4410);
    want.insert(want.end(), piece.begin(), piece.end());
  }
  return want;
}

void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

using testkit::ErrorsOf;

TEST(RenderModule, WritesTheMixersBytes) {
  for (bool stereo : {false, true}) {
    const std::vector<std::uint8_t> want = Expected(Tune(), stereo);

    testkit::TempDir dir;
    auto file = Tune().Bytes();
    file.insert(file.begin(), 1000, 0xAB);
    const auto in = dir.path() / "a long host name.bin";
    WriteBytes(in, file);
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

// --sound-output: the mixer's bytes through the converter of that mode, as the card that
// plays them reports its output (a Pro with the filter off in stereo, a 2.0-class card's
// 4.8 kHz filter in mono), to its end, as 16-bit stereo at the rate asked for.
TEST(RenderModule, WithASoundOutputWritesTheSoundAsQorPlaysIt) {
  struct Case {
    frontend::SoundOutput mode;
    const char* name;
    int rate;  // 0: not asked for
    bool stereo;
    int lowpass_hz;
  };
  const Case cases[] = {{frontend::SoundOutput::kCard, "card", 0, true, 0},
                        {frontend::SoundOutput::kCard, "card", 44100, false, 4800},
                        {frontend::SoundOutput::kClean, "clean", 48000, false, 4800},
                        {frontend::SoundOutput::kLinear, "linear", 0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.rate << (c.stereo ? " stereo" : ""));
    const int rate = c.rate > 0 ? c.rate : 48000;
    std::vector<std::int16_t> want;
    const auto converter = frontend::MakeHostConverter(c.mode, rate);
    converter->Convert({11025, c.stereo ? 2 : 1, c.lowpass_hz}, Expected(Tune(), c.stereo), want);
    converter->Finish(want);

    testkit::TempDir dir;
    WriteBytes(dir.path() / "SONG.MOD", Tune().Bytes());
    const auto out = dir.path() / "out.wav";
    std::vector<std::string> args = {(dir.path() / "SONG.MOD").string(),
                                     "--rate",
                                     "11025",
                                     "--seconds",
                                     "2",
                                     "--sound-output",
                                     c.name,
                                     "-o",
                                     out.string()};
    if (c.rate > 0) args.insert(args.end(), {"--output-rate", std::to_string(c.rate)});
    if (c.stereo) args.push_back("--stereo");
    ASSERT_EQ(frontend::RenderModuleMain(args), 0);
    const testkit::WavFile wav = testkit::ReadWavFile(out);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate, static_cast<std::uint32_t>(rate));
    EXPECT_EQ(wav.byte_rate, static_cast<std::uint32_t>(rate) * 4);
    EXPECT_EQ(wav.riff_size, wav.file_size - 8);
    // Two seconds, to a sample.
    EXPECT_NEAR(static_cast<double>(wav.data_size), 2.0 * rate * 4, 4.0);
    ASSERT_EQ(wav.data_size, want.size() * 2);
    std::vector<std::int16_t> got(want.size());
    std::memcpy(got.data(), wav.data.data(), wav.data_size);
    EXPECT_EQ(got, want);
  }
}

// The host file named is the one played, whatever characters its name holds, also where
// another file stands beside it whose name differs only in case (which DOS, blind to
// case, would take for it).
TEST(RenderModule, PlaysExactlyTheHostFileNamed) {
  const std::vector<std::uint8_t> want = Expected(Tune(), false);
  ModuleWriter other;
  other.samples[0] = ModuleWriter::Constant(300, 40);
  other.Set(0, 0, 1, Note{300, 1, 0x0, 0});
  for (const char* name : {"song.mod", "song+1.mod", "a=b,c;d.mod", "[x].mod", "tune", ".mod"}) {
    SCOPED_TRACE(name);
    testkit::TempDir dir;
    WriteBytes(dir.path() / name, Tune().Bytes());
    WriteBytes(dir.path() / "SONG.MOD", other.Bytes());
    const auto out = dir.path() / "out.wav";
    ASSERT_EQ(frontend::RenderModuleMain({(dir.path() / name).string(), "--rate", "11025",
                                          "--seconds", "2", "-o", out.string()}),
              0);
    const testkit::WavFile wav = testkit::ReadWavFile(out);
    ASSERT_GE(wav.data.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), wav.data.begin()));
  }
}

// A render longer than a WAV file can hold stops at the format's limit with a message;
// the sizes in the header then match the data (here with the limit lowered to 1001 bytes:
// whole frames only, and an odd length padded).
TEST(RenderModule, StopsAtTheWavSizeLimit) {
  testkit::TempDir dir;
  WriteBytes(dir.path() / "SONG.MOD", Tune().Bytes());
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    const std::vector<std::uint8_t> want = Expected(Tune(), stereo);
    const auto out = dir.path() / "out.wav";
    std::vector<std::string> args = {(dir.path() / "SONG.MOD").string(),
                                     "--rate",
                                     "11025",
                                     "--seconds",
                                     "2",
                                     "-o",
                                     out.string()};
    if (stereo) args.push_back("--stereo");
    int code = -1;
    const std::string errors = ErrorsOf([&] { code = frontend::RenderModuleMain(args, 1001); });
    EXPECT_EQ(code, 0);
    EXPECT_NE(errors.find("outgrow the WAV format's 4 GiB"), std::string::npos) << errors;
    const testkit::WavFile wav = testkit::ReadWavFile(out);
    const std::uint32_t data = stereo ? 1000 : 1001;
    EXPECT_EQ(wav.data_size, data);
    EXPECT_EQ(wav.riff_size, wav.file_size - 8);
    EXPECT_EQ(wav.file_size, kWavHeaderBytes + data + data % 2);
    EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.begin() + data, want.begin()));
  }
  // 16-bit stereo: whole frames of four bytes.
  const auto out = dir.path() / "sound.wav";
  int code = -1;
  const std::string errors = ErrorsOf([&] {
    code = frontend::RenderModuleMain(
        {(dir.path() / "SONG.MOD").string(), "--rate", "11025", "--seconds", "2", "--sound-output",
         "clean", "-o", out.string()},
        1001);
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(errors.find("outgrow the WAV format's 4 GiB"), std::string::npos) << errors;
  EXPECT_EQ(testkit::ReadWavFile(out).data_size, 1000u);
  // Within the limit there is no word of it.
  const std::string quiet = ErrorsOf([&] {
    frontend::RenderModuleMain({(dir.path() / "SONG.MOD").string(), "--rate", "11025", "--seconds",
                                "2", "-o", (dir.path() / "o.wav").string()},
                               22050);
  });
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(testkit::ReadWavFile(dir.path() / "o.wav").data_size, 22050u);
}

// Bad usage, and modules or outputs that cannot be played or written: each is told, ends
// with a non-zero code, and nothing is opened that could hold the render (a FIFO).
TEST(RenderModule, RefusesBadUse) {
  testkit::TempDir dir;
  testkit::FifoWatch fifo(dir.path() / "FIFO.MOD");
  testkit::FifoWatch fifo_out(dir.path() / "fifo.wav");
  const auto mod = (dir.path() / "SONG.MOD").string();
  std::ofstream(mod, std::ios::binary) << std::string(2000, '\0');
  const auto empty = (dir.path() / "EMPTY.MOD").string();
  std::ofstream(empty, std::ios::binary).flush();
  std::vector<std::uint8_t> cut = Tune().Bytes();
  cut.resize(cut.size() - 100);
  const auto cut_mod = (dir.path() / "CUT.MOD").string();
  WriteBytes(cut_mod, cut);
  const auto out = (dir.path() / "o.wav").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* told;  // a part of what is said, or nullptr
  };
  const Case cases[] = {
      {{mod, "--rate", "22050", "-o", out}, 0, nullptr},
      {{mod, "-o", out}, 2, "usage"},                                 // no rate
      {{mod, "--rate", "22050"}, 2, "usage"},                         // no output
      {{mod, "--rate", "fast", "-o", out}, 2, "usage"},               // not a number
      {{mod, "--rate", "100", "-o", out}, 2, "usage"},                // out of range
      {{mod, "--rate", "22050", "--volume", "-o", out}, 2, "usage"},  // unknown option
      {{(dir.path() / "NONE.MOD").string(), "--rate", "22050", "-o", out}, 1, "cannot read"},
      {{(dir.path() / "FIFO.MOD").string(), "--rate", "22050", "-o", out}, 1, "cannot read"},
      {{dir.path().string(), "--rate", "22050", "-o", out}, 1, "cannot read"},  // a folder
      {{mod, "--rate", "22050", "-o", (dir.path() / "." / "SONG.MOD").string()},
       1,
       "is the module file itself"},
      {{empty, "--rate", "22050", "-o", out}, 1, "is empty: it holds no module"},
      {{mod, "--rate", "22050", "--base", "2000", "-o", out},
       1,
       "--base 2000 lies past the end of"},
      {{mod, "--rate", "22050", "--base", "0x7FFFFFFF", "-o", out}, 1, "lies past the end"},
      {{cut_mod, "--rate", "22050", "-o", out}, 1, "is cut short"},
      {{mod, "--rate", "22050", "-o", (dir.path() / "fifo.wav").string()}, 1, "not a regular file"},
      {{mod, "--rate", "22050", "-o", "/dev/null"}, 1, "not a regular file"},
      {{mod, "--rate", "22050", "--sound-output", "card", "-o", out}, 0, nullptr},
      {{mod, "--rate", "22050", "--sound-output", "hifi", "-o", out}, 2, "usage"},
      {{mod, "--rate", "22050", "--sound-output", "clean", "--output-rate", "22050", "-o", out},
       2,
       "usage"},  // not a host's rate
      {{mod, "--rate", "22050", "--output-rate", "44100", "-o", out}, 2, "usage"},  // no output
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = c.args;
    if (c.code == 0) args.insert(args.end(), {"--seconds", "0.1"});
    int code = -1;
    const std::string said = ErrorsOf([&] { code = frontend::RenderModuleMain(args); });
    EXPECT_EQ(code, c.code) << said;
    if (c.told) {
      EXPECT_NE(said.find(c.told), std::string::npos) << said;
    }
  }
  EXPECT_FALSE(fifo.ReaderSeen());  // looked at, never opened
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "fifo.wav"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(std::filesystem::file_size(mod), 2000u) << "the module is left as it was";
}

}  // namespace
}  // namespace qor::testing
