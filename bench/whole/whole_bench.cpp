// The whole intro against the host's clock. Each figure is the median of several runs on
// one core:
//   - headless throughput: emulated seconds per host CPU second for the whole show with
//     music, from power-on through the setup (Enter), the title, the frame sequence and
//     the main part to the closing page; without frames, with every frame drawn, and
//     with every frame written as a PNG file (qor --record);
//   - start-up: wall time from launching `qor` to its first display frame, measured as a
//     whole process that stops after that frame, and in process from building the
//     machine to the frame.
// Usage: bench_whole [--runs N] [--qor PATH] [--program PATH]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/cli.h"
#include "frontend/headless.h"
#include "platform/sinks.h"

namespace fs = std::filesystem;
using qor::frontend::Options;

namespace {

// The show from start to end: Enter in the setup, Space once the run loop has run for
// about 14 s, then the fade-outs and the closing page (about 61 emulated seconds).
constexpr const char* kWholeShowKeys = "1:Enter,f3800:Space";
constexpr double kWholeShowLimit = 120;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Counts frames and the emulated time of the last one; optionally asks for every frame's
// pixels and folds them into a checksum, as a recorder would read them.
class FrameCounter : public qor::platform::FrameSink {
 public:
  explicit FrameCounter(bool pixels) : pixels_(pixels) {}
  bool WantsPixels(std::int64_t) override { return pixels_; }
  void OnFrame(const qor::platform::FrameView& f) override {
    ++frames;
    last = f.time;
    if (first_wall.time_since_epoch().count() == 0) first_wall = std::chrono::steady_clock::now();
    for (std::uint32_t px : f.rgb) sum += px;
  }
  bool pixels_;
  std::int64_t frames = 0;
  qor::platform::Time last = 0;
  std::uint64_t sum = 0;
  std::chrono::steady_clock::time_point first_wall{};
};

// A fresh DOS folder with the program file, removed at the end.
struct Folder {
  explicit Folder(const fs::path& program) {
    path = fs::temp_directory_path() /
           ("qor-bench-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(path);
    fs::copy_file(program, path / "!QOR.EXE");
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
  static inline int counter = 0;
};

Options ShowOptions(const fs::path& dir) {
  qor::frontend::ParsedOptions p = qor::frontend::ParseCommandLine(
      {"--headless", "--dir", dir.string(), "--keys", kWholeShowKeys, "--seconds",
       std::to_string(kWholeShowLimit)});
  if (!p.error.empty()) {
    std::fprintf(stderr, "bench_whole: %s\n", p.error.c_str());
    std::exit(2);
  }
  return p.options;
}

struct Throughput {
  double emulated = 0;  // seconds of the show
  double ratio = 0;     // emulated seconds per CPU second (median)
  int code = 0;
};

Throughput MeasureShow(const fs::path& program, int runs, bool pixels, bool png) {
  Throughput t;
  std::vector<double> ratios;
  for (int i = 0; i < runs; ++i) {
    Folder dir(program);
    Options o = ShowOptions(dir.path);
    if (png) {
      o.record_dir = dir.path / "frames";
      fs::create_directories(o.record_dir);
    }
    FrameCounter counter(pixels);
    std::ostringstream screen;
    const double cpu0 = CpuSeconds();
    t.code = qor::frontend::RunIntro(o, screen, false, {&counter, nullptr, {}});
    const double cpu = CpuSeconds() - cpu0;
    t.emulated = static_cast<double>(counter.last) * 1e-12;
    ratios.push_back(t.emulated / cpu);
  }
  t.ratio = Median(ratios);
  return t;
}

// Launch `qor` until its first display frame has ended (the first frame ends 14.3 ms
// after power-on), wall time of the whole process.
double LaunchToFirstFrame(const std::string& qor, const fs::path& program, int runs) {
  std::vector<double> ms;
  Folder dir(program);
  const std::string dir_s = dir.path.string();
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", 1);
      dup2(null, 1);
      dup2(null, 2);
      execl(qor.c_str(), qor.c_str(), "--headless", "--dir", dir_s.c_str(), "--seconds", "0.015",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return Median(ms);
}

double InProcessFirstFrame(const fs::path& program, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    Folder dir(program);
    qor::frontend::ParsedOptions p = qor::frontend::ParseCommandLine(
        {"--headless", "--dir", dir.path.string(), "--seconds", "0.015"});
    FrameCounter counter(true);
    std::ostringstream screen;
    const auto t0 = std::chrono::steady_clock::now();
    qor::frontend::RunIntro(p.options, screen, false, {&counter, nullptr, {}});
    ms.push_back(std::chrono::duration<double, std::milli>(counter.first_wall - t0).count());
  }
  return Median(ms);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string qor = QOR_DEFAULT_BINARY;
  fs::path program = QOR_DEFAULT_PROGRAM_FILE;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--qor") qor = argv[i + 1];
    if (a == "--program") program = argv[i + 1];
  }
  if (!fs::exists(program)) {
    std::fprintf(stderr, "bench_whole: no program file %s\n", program.string().c_str());
    return 2;
  }
  const Throughput plain = MeasureShow(program, runs, false, false);
  const Throughput drawn = MeasureShow(program, runs, true, false);
  const Throughput png = MeasureShow(program, std::max(1, runs / 2), true, true);
  if (plain.code != 0 || drawn.code != 0 || png.code != 0)
    std::fprintf(stderr, "bench_whole: the show did not end by itself (exit %d)\n", plain.code);
  std::printf("| Measure | Median of %d |\n|---|---:|\n", runs);
  std::printf("| whole show with music, emulated seconds | %.1f |\n", plain.emulated);
  std::printf("| headless, no frames drawn: times real time | %.0f |\n", plain.ratio);
  std::printf("| headless, every frame drawn: times real time | %.0f |\n", drawn.ratio);
  std::printf("| headless, every frame written as PNG (--record): times real time | %.1f |\n",
              png.ratio);
  std::printf("| launch of qor to its first frame, whole process (ms) | %.1f |\n",
              LaunchToFirstFrame(qor, program, 4 * runs));
  std::printf("| machine built to first frame, in process (ms) | %.2f |\n",
              InProcessFirstFrame(program, 4 * runs));
  return 0;
}
