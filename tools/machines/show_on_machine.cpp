#include "tools/machines/show_on_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "frontend/realtime/key_script.h"
#include "frontend/realtime/run_program.h"
#include "platform/blaster.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "setup/demo_config.h"

namespace qor::machines {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kSpaceMake = 57;
constexpr std::int64_t kMainLoopFrames = 600;
constexpr double kTimeLimitSeconds = 600;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "qor-machine-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in /tmp");
    path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void WriteConfig(const fs::path& file, const ShowSetting& s) {
  DemoConfigRecord c{};
  const char header[] = "TORVA Configuration File";
  std::copy(header, header + 24, c.Header.begin());
  c.Marker = 11;
  c.Output1Device = 0;
  c.Output2Device = 1;
  c.Output1Port = 0x000;
  c.Output2Port = 0xFFF;
  c.RateIndex = s.rate_index;
  c.InterruptIndex = 60;
  c.SpeedMode = s.speed_mode;
  const auto bytes = RecordBytes(c);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

bool IsMainPartStage(const std::string& stage) {
  return stage == "intro wait" || stage == "fade-in" || stage == "main loop" || stage == "fade-out";
}

ShowOutcome RunShow(const fs::path& program_file, const ShowSetting& s) {
  Folder dir;
  fs::copy_file(program_file, dir.path / "!QOR.EXE");
  WriteConfig(dir.path / "!QOR.CFG", s);

  platform::MachineConfig config;
  config.cpu = s.cpu;
  config.cpu_mhz = s.mhz;
  config.ems = s.ems;
  if (auto card = platform::ParseBlasterArg(s.card)) config.blaster = *card;
  config.dos_dir = dir.path;
  platform::Machine m(config);
  // Enter takes the stored configuration.
  frontend::ScheduleKeys(m, frontend::ParseKeyScript("1.5:Enter").events);
  m.StopAt(platform::Seconds(kTimeLimitSeconds), "time limit");
  // Space is held once the run loop has had its frames.
  std::int64_t loop_start = -1;
  std::function<void()> watch = [&] {
    const std::int64_t frame = platform::Vga::DotAt(m.Now()) / platform::Vga::kFrameDots;
    if (m.CpuStage() == "main loop" && loop_start < 0) loop_start = frame;
    if (loop_start >= 0 && frame - loop_start >= kMainLoopFrames) {
      m.kbc().Send(kSpaceMake);
      return;
    }
    m.sched().After(platform::Vga::FrameStart(1), watch);
  };
  m.sched().After(platform::Vga::FrameStart(1), watch);

  ShowOutcome o;
  o.code = frontend::RunProgram(m);
  const platform::CpuMeter::Report& r = m.CpuFigures();
  bool main_part = false;
  for (const platform::CpuMeter::Stage& st : r.stages) {
    if (st.name == "fade-out") o.fade_out_frames = st.frames;
    if (st.name == "ending") o.ended = true;
    if (!IsMainPartStage(st.name) || st.frames == 0) continue;
    main_part = true;
    o.behind_frames += st.full;
    if (st.worst > o.worst || o.worst_frame < 0) {
      o.worst = st.worst;
      o.worst_stage = st.name;
      o.worst_frame = st.worst_frame;
    }
  }
  for (const platform::CpuMeter::Event& e : r.events) {
    if (e.what != "watchdog") continue;
    o.watchdog_stage = e.stage;
    o.watchdog_frame = e.frame;
  }
  o.gaps = m.blaster().GapsBetweenBlocks().count;
  o.longest_gap = m.blaster().GapsBetweenBlocks().longest;
  if (o.watchdog_frame >= 0)
    o.verdict = Verdict::kWatchdog;
  else if (!main_part || o.code != 0)
    o.verdict = Verdict::kFailed;
  else
    o.verdict = o.behind_frames > 0 ? Verdict::kBehind : Verdict::kInTime;
  return o;
}

std::string Describe(const ShowOutcome& o) {
  switch (o.verdict) {
    case Verdict::kInTime:
      return "plays through";
    case Verdict::kBehind:
      return "falls behind";
    case Verdict::kWatchdog:
      return "watchdog in the " + o.watchdog_stage + " (frame " + std::to_string(o.watchdog_frame) +
             ")";
    case Verdict::kFailed:
      return "did not run (exit code " + std::to_string(o.code) + ")";
  }
  return "";
}

}  // namespace qor::machines
