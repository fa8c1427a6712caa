#include "frontend/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "platform/machine.h"
#include "platform/sinks.h"
#include "testkit/fixtures.h"
#include "testkit/wav_file.h"

namespace qor::frontend {
namespace {

namespace fs = std::filesystem;

// A folder holding the built program file, fresh for each run (the setup writes its
// configuration file there).
class IntroFolder {
 public:
  IntroFolder() {
    const char* bin = std::getenv("QOR_BINARY_DIR");
    fs::path exe = bin ? fs::path(bin) / "frontend" / "!QOR.EXE" : fs::path();
    if (!exe.empty() && fs::exists(exe)) fs::copy_file(exe, dir_.path() / "!QOR.EXE");
  }
  bool ok() const { return fs::exists(dir_.path() / "!QOR.EXE"); }
  const fs::path& path() const { return dir_.path(); }

 private:
  testkit::TempDir dir_;
};

// Every 35th frame's pixels and every sound chunk, folded into one running digest.
class Digest : public platform::FrameSink, public platform::AudioSink {
 public:
  bool WantsPixels(std::int64_t n) override { return n % 35 == 0; }
  void OnFrame(const platform::FrameView& f) override {
    Mix(static_cast<std::uint64_t>(f.number));
    Mix(static_cast<std::uint64_t>(f.time));
    for (std::uint32_t px : f.rgb) Mix(px);
  }
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override {
    Mix(static_cast<std::uint64_t>(start));
    Mix(static_cast<std::uint64_t>(format.rate));
    for (std::uint8_t s : samples) Mix(s);
  }
  std::uint64_t value = 1469598103934665603ull;

 private:
  void Mix(std::uint64_t v) { value = (value ^ v) * 1099511628211ull; }
};

struct RunResult {
  int code;
  std::string screen;
  std::uint64_t digest;
};

RunResult RunWith(const fs::path& dir, const std::string& keys, double seconds) {
  ParsedOptions p = ParseCommandLine(
      {"--headless", "--keys", keys, "--seconds", std::to_string(seconds), "--dir", dir.string()});
  EXPECT_EQ(p.error, "");
  Digest d;
  std::ostringstream screen;
  platform::Machine* attached = nullptr;
  RunHooks hooks;
  hooks.frame_sink = &d;
  hooks.audio_sink = &d;
  hooks.attach = [&](platform::Machine& m) { attached = &m; };
  int code = RunIntro(p.options, screen, false, hooks);
  EXPECT_NE(attached, nullptr);
  return {code, screen.str(), d.value};
}

TEST(HeadlessRun, SameKeyScriptGivesTheSameRun) {
  const std::string keys = "1:Enter,f1500:Space,f2200:Delete";
  IntroFolder a, b;
  if (!a.ok()) GTEST_SKIP() << "no built !QOR.EXE (QOR_BINARY_DIR unset)";
  RunResult first = RunWith(a.path(), keys, 60);
  RunResult second = RunWith(b.path(), keys, 60);
  EXPECT_EQ(first.code, second.code);
  EXPECT_EQ(first.screen, second.screen);
  EXPECT_EQ(first.digest, second.digest);
  EXPECT_NE(first.screen, "");
}

TEST(HeadlessRun, EndsWithTheRightExitCode) {
  struct Case {
    const char* keys;
    double seconds;
    int code;
  };
  const Case cases[] = {
      {"", 3, kExitTimeLimit},  // the setup waits for a key
      {"1:Esc", 3, 0},          // setup left with Esc: the program ends
  };
  for (const Case& c : cases) {
    IntroFolder dir;
    if (!dir.ok()) GTEST_SKIP() << "no built !QOR.EXE (QOR_BINARY_DIR unset)";
    EXPECT_EQ(RunWith(dir.path(), c.keys, c.seconds).code, c.code) << c.keys;
  }
}

// `--wav` covers the whole run whatever the card did: the card's own timeline from
// power-on when it played, and silence of the run's length, with a note, when it played
// nothing (no card, or "No sound output" chosen), so that the file lines up with the run.
TEST(HeadlessRun, TheWavFileLastsAsLongAsTheRun) {
  struct Case {
    const char* name;
    const char* card;
    const char* keys;
    double seconds;
    bool music;
  };
  const Case cases[] = {
      {"no card", "none", "1:Enter", 8, false},
      {"no sound output", "pro:220:7", "1:Right,1.5:Enter", 32, false},
      {"music", "pro:220:7", "1:Enter", 32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntroFolder dir;
    if (!dir.ok()) GTEST_SKIP() << "no built !QOR.EXE (QOR_BINARY_DIR unset)";
    const fs::path wav = dir.path() / "run.wav";
    ParsedOptions p = ParseCommandLine({"--headless", "--blaster", c.card, "--keys", c.keys,
                                        "--seconds", std::to_string(c.seconds), "--dir",
                                        dir.path().string(), "--wav", wav.string()});
    ASSERT_EQ(p.error, "");
    std::ostringstream screen, errors;
    std::streambuf* cerr = std::cerr.rdbuf(errors.rdbuf());
    const int code = RunIntro(p.options, screen, false);
    std::cerr.rdbuf(cerr);
    EXPECT_EQ(code, kExitTimeLimit);

    const testkit::WavFile w = testkit::ReadWavFile(wav);
    ASSERT_GT(w.rate, 0u);
    EXPECT_EQ(w.data_size, w.data.size());
    EXPECT_NEAR(static_cast<double>(w.data_size) / w.channels / w.rate, c.seconds, 0.02);
    const bool silent = std::all_of(w.data.begin(), w.data.end(), [](auto v) { return v == 0x80; });
    EXPECT_EQ(silent, !c.music);
    const bool noted = errors.str().find("played nothing") != std::string::npos;
    EXPECT_EQ(noted, !c.music) << errors.str();
    if (!c.music) {
      EXPECT_EQ(w.channels, 1);
      EXPECT_EQ(w.rate, 22050u);
    }
  }
}

}  // namespace
}  // namespace qor::frontend
