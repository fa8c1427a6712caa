#include "tests/e2e/intro_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "frontend/cli.h"
#include "frontend/headless.h"
#include "frontend/realtime/text_dump.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"
#include "setup/demo_config.h"
#include "testkit/fixtures.h"

namespace qor::e2e {

namespace fs = std::filesystem;

namespace {

// Watches the machine from inside its clock: facts of every frame, pixels of the chosen
// ones, the text screen at the chosen times, and every chunk of the card's output.
class Observer : public platform::FrameSink, public platform::AudioSink {
 public:
  Observer(const RunPlan& plan, RunResult& out) : plan_(plan), out_(out) {}
  void Attach(platform::Machine& m) {
    m_ = &m;
    out_.pic_mask_start = m.pic().Imr();
    out_.timer_period_start = m.pit().Period();
  }

  bool WantsPixels(std::int64_t n) override {
    return std::find(plan_.shots.begin(), plan_.shots.end(), n) != plan_.shots.end();
  }
  void OnFrame(const platform::FrameView& f) override {
    out_.frames.push_back(Facts(f.number));
    if (!f.rgb.empty()) out_.pixels[f.number].assign(f.rgb.begin(), f.rgb.end());
    while (out_.texts.size() < plan_.texts.size() &&
           f.time >= platform::Seconds(plan_.texts[out_.texts.size()]))
      out_.texts.push_back(frontend::DumpTextScreen(*m_, false));
  }
  void Finish() {
    out_.pic_mask_end = m_->pic().Imr();
    out_.timer_period_end = m_->pit().Period();
    out_.end = Facts(out_.frames.empty() ? 0 : out_.frames.back().number + 1);
  }
  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override {
    if (out_.sound.first < 0) out_.sound.first = start;
    out_.sound.format = format;
    out_.sound.samples.insert(out_.sound.samples.end(), samples.begin(), samples.end());
  }

 private:
  FrameFact Facts(std::int64_t number) const {
    platform::Vga& vga = m_->vga();
    FrameFact fact;
    fact.number = number;
    fact.mode = vga.Mode();
    fact.start = static_cast<std::uint16_t>(vga.CrtcReg(0x0C) << 8 | vga.CrtcReg(0x0D));
    fact.split = vga.LineCompare();
    for (int i = 0; i < 256; ++i) {
      auto c = vga.DacColour(static_cast<std::uint8_t>(i));
      std::uint32_t sum = static_cast<std::uint32_t>(c[0] + c[1] + c[2]);
      fact.light += sum;
      if (i >= 64 && i <= 237) fact.picture += sum;
    }
    return fact;
  }

  const RunPlan& plan_;
  RunResult& out_;
  platform::Machine* m_ = nullptr;
};

// The time stamp a placed configuration file gets, so that a rewrite shows.
const fs::file_time_type kPlacedTime = fs::file_time_type() + std::chrono::hours(24 * 365 * 30);

}  // namespace

fs::path ProgramFile() {
  const char* bin = std::getenv("QOR_BINARY_DIR");
  if (!bin) return {};
  fs::path exe = fs::path(bin) / "frontend" / "!QOR.EXE";
  return fs::exists(exe) ? exe : fs::path();
}

RunResult RunIntroPath(const RunPlan& plan) {
  RunResult result;
  testkit::TempDir dir;
  const fs::path exe = ProgramFile();
  if (exe.empty()) {
    result.code = -1;
    return result;
  }
  fs::copy_file(exe, dir.path() / "!QOR.EXE");
  const fs::path cfg = dir.path() / "!QOR.CFG";
  if (plan.config) {
    std::ofstream out(cfg, std::ios::binary);
    out.write(reinterpret_cast<const char*>(plan.config->data()),
              static_cast<std::streamsize>(plan.config->size()));
    out.close();
    fs::last_write_time(cfg, kPlacedTime);
  }
  const fs::path outside = dir.path() / "elsewhere" / "NOTES.TXT";
  const std::vector<std::uint8_t> outside_bytes = {'k', 'e', 'e', 'p'};
  switch (plan.obstacle) {
    case ConfigObstacle::kNone:
      break;
    case ConfigObstacle::kFolder:
      fs::create_directory(cfg);
      break;
    case ConfigObstacle::kLinkToProgram:
      fs::create_symlink("!QOR.EXE", cfg);
      break;
    case ConfigObstacle::kDotsLinkToProgram:
      fs::create_directory(dir.path() / "sub");
      fs::create_symlink("sub/../!QOR.EXE", cfg);
      break;
    case ConfigObstacle::kHardLinkToProgram:
      fs::create_hard_link(dir.path() / "!QOR.EXE", cfg);
      break;
    case ConfigObstacle::kHardLinkOutside: {
      fs::create_directory(outside.parent_path());
      std::ofstream(outside, std::ios::binary)
          .write(reinterpret_cast<const char*>(outside_bytes.data()), 4);
      fs::create_hard_link(outside, cfg);
      break;
    }
  }

  std::vector<std::string> args = {"--headless", "--dir", dir.path().string(), "--seconds",
                                   std::to_string(plan.seconds)};
  if (!plan.keys.empty()) args.insert(args.end(), {"--keys", plan.keys});
  args.insert(args.end(), plan.args.begin(), plan.args.end());
  frontend::ParsedOptions parsed = frontend::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    result.code = -2;
    result.screen = parsed.error;
    return result;
  }
  Observer observer(plan, result);
  std::ostringstream screen;
  result.code = frontend::RunIntro(
      parsed.options, screen, false,
      frontend::RunHooks{&observer, &observer, [&](platform::Machine& m) { observer.Attach(m); },
                         [&](platform::Machine&, bool) { observer.Finish(); }});
  result.screen = screen.str();
  result.program_intact =
      testkit::ReadFileBytes(dir.path() / "!QOR.EXE") == testkit::ReadFileBytes(exe);
  result.outside_intact =
      fs::exists(outside) ? testkit::ReadFileBytes(outside) == outside_bytes : true;
  if (fs::is_regular_file(cfg) && plan.obstacle == ConfigObstacle::kNone) {
    result.config = testkit::ReadFileBytes(cfg);
    result.config_written = plan.config && fs::last_write_time(cfg) != kPlacedTime;
  }
  return result;
}

SoundActivity ActivityBetween(const Sound& s, platform::Time from, platform::Time to) {
  SoundActivity a;
  const int ch = s.format.channels;
  if (s.first < 0 || s.format.rate <= 0 || ch < 1) return a;
  auto index = [&](platform::Time t) {
    double frames = static_cast<double>(std::max<platform::Time>(t - s.first, 0)) /
                    static_cast<double>(platform::kPicosPerSecond) * s.format.rate;
    return std::min(static_cast<std::size_t>(frames) * static_cast<std::size_t>(ch),
                    s.samples.size() / static_cast<std::size_t>(ch) * static_cast<std::size_t>(ch));
  };
  const std::size_t begin = index(from), end = index(to);
  if (end <= begin) return a;
  auto loud = [](std::uint8_t v) { return v > 0x82 || v < 0x7E; };
  std::size_t left = 0, right = 0, differ = 0;
  for (std::size_t i = begin; i < end; i += static_cast<std::size_t>(ch)) {
    const std::uint8_t l = s.samples[i], r = s.samples[i + static_cast<std::size_t>(ch - 1)];
    left += loud(l);
    right += loud(r);
    differ += l != r;
  }
  const double n = static_cast<double>((end - begin) / static_cast<std::size_t>(ch));
  a.left = static_cast<double>(left) / n;
  a.right = static_cast<double>(right) / n;
  a.differ = static_cast<double>(differ) / n;
  return a;
}

platform::Time FrameTime(std::int64_t n) {
  return platform::Vga::FrameStart(n);
}

std::int64_t FrameAt(double seconds) {
  std::int64_t n = static_cast<std::int64_t>(seconds * 70);
  while (FrameTime(n) < platform::Seconds(seconds)) ++n;
  return n;
}

std::uint64_t HashPixels(const std::vector<std::uint32_t>& rgb) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t px : rgb)
    for (int shift = 0; shift < 32; shift += 8) h = (h ^ ((px >> shift) & 0xFF)) * 1099511628211ull;
  return h;
}

std::vector<std::uint8_t> ConfigBytes(std::uint8_t rate_index, std::uint8_t speed_mode,
                                      std::uint8_t output1_device) {
  DemoConfigRecord c{};
  std::memcpy(c.Header.data(), "TORVA Configuration File", 24);
  c.Marker = 11;
  c.Output1Device = output1_device;
  c.Output2Device = 1;
  c.Output1Port = output1_device == 0 ? 0x000 : 0xFFF;
  c.Output2Port = 0xFFF;
  c.RateIndex = rate_index;
  c.InterruptIndex = 60;
  c.SpeedMode = speed_mode;
  auto bytes = RecordBytes(c);
  return {bytes.begin(), bytes.end()};
}

}  // namespace qor::e2e
