#include "frontend/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/machine.h"
#include "platform/sinks.h"
#include "testkit/fixtures.h"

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

}  // namespace
}  // namespace qor::frontend
