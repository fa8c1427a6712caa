// Recording the whole show against the clock, as a user runs it: `qor --headless` with
// `--record DIR` (every frame a PNG file) and with `--video FILE.mp4` (the default size and
// rate), each a whole process with its ffmpeg. For each, the wall time, the show's length
// over it (times real time), the processor time of qor and ffmpeg together over the wall
// time (cores), the most memory the two held at once (their resident sizes summed, looked
// at every 10 ms) and what was written. Several `qor` builds are measured in turn within
// each round, so that builds are compared on the same load of the machine.
//
// Usage: bench_recording [--runs N] [--program !QOR.EXE] [--qor PATH]... [--lossless]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// As bench_whole: Enter in the setup, Space once the main part has run for about 14 s;
// the show ends by itself after about 62 emulated seconds.
constexpr const char* kWholeShowKeys = "1:Enter,f3800:Space";
// One display frame: 800 x 449 dots at 25.175 MHz.
constexpr double kFrameSeconds = 800.0 * 449.0 / 25.175e6;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double ChildrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The resident size in KB of `root` and every process below it.
long TreeRssKb(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, long> rss;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::ifstream status(e.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) parent[pid] = std::stoi(line.substr(5));
      if (line.rfind("VmRSS:", 0) == 0) rss[pid] = std::stol(line.substr(6));
    }
  }
  long sum = 0;
  for (const auto& [pid, kb] : rss) {
    for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == root) {
        sum += kb;
        break;
      }
    }
  }
  return sum;
}

struct Run {
  double wall = 0, cpu = 0, peak_mb = 0;
  int code = -1;
};

Run Launch(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  Run r;
  const double cpu0 = ChildrenCpu();
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execv(argv[0], argv.data());
    _exit(127);
  }
  long peak = 0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    peak = std::max(peak, TreeRssKb(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.cpu = ChildrenCpu() - cpu0;
  r.peak_mb = static_cast<double>(peak) / 1024.0;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::uintmax_t FolderBytes(const fs::path& dir, int* files) {
  std::uintmax_t bytes = 0;
  *files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    bytes += e.file_size();
    ++*files;
  }
  return bytes;
}

struct Figures {
  std::vector<double> wall, ratio, cores, peak, mb;
};

void Print(const std::string& label, const Figures& f) {
  std::printf("| %s | %.1f s | %.1f x | %.1f | %.0f MB | %.1f MB |\n", label.c_str(),
              Median(f.wall), Median(f.ratio), Median(f.cores), Median(f.peak), Median(f.mb));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  fs::path program = QOR_DEFAULT_PROGRAM_FILE;
  std::vector<std::string> builds;
  bool lossless = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lossless") lossless = true;
    if (i + 1 >= argc) continue;
    if (a == "--runs") runs = std::max(1, std::atoi(argv[++i]));
    if (a == "--program") program = argv[++i];
    if (a == "--qor") builds.push_back(argv[++i]);
  }
  if (builds.empty()) builds.push_back(QOR_DEFAULT_BINARY);
  if (!fs::exists(program)) {
    std::fprintf(stderr, "bench_recording: no program file %s\n", program.string().c_str());
    return 2;
  }
  const fs::path root = fs::temp_directory_path() / ("qor-bench-rec-" + std::to_string(getpid()));
  std::map<std::string, Figures> record, video, mkv;
  double show = 0;
  for (int round = 0; round < runs; ++round) {
    for (const std::string& qor : builds) {
      fs::remove_all(root);
      fs::create_directories(root / "frames");
      fs::copy_file(program, root / "!QOR.EXE");
      const std::vector<std::string> base = {qor,      "--headless",   "--dir",     root.string(),
                                             "--keys", kWholeShowKeys, "--seconds", "120"};
      std::vector<std::string> args = base;
      args.insert(args.end(), {"--record", (root / "frames").string()});
      Run r = Launch(args);
      int files = 0;
      const std::uintmax_t png_bytes = FolderBytes(root / "frames", &files);
      show = files * kFrameSeconds;
      Figures& fr = record[qor];
      fr.wall.push_back(r.wall);
      fr.ratio.push_back(show / r.wall);
      fr.cores.push_back(r.cpu / r.wall);
      fr.peak.push_back(r.peak_mb);
      fr.mb.push_back(static_cast<double>(png_bytes) / 1e6);
      fs::remove_all(root / "frames");
      for (const char* name : {"show.mp4", "show.mkv"}) {
        if (std::string(name) == "show.mkv" && !lossless) continue;
        args = base;
        args.insert(args.end(), {"--video", (root / name).string()});
        r = Launch(args);
        Figures& fv = std::string(name) == "show.mp4" ? video[qor] : mkv[qor];
        fv.wall.push_back(r.wall);
        fv.ratio.push_back(show / r.wall);
        fv.cores.push_back(r.cpu / r.wall);
        fv.peak.push_back(r.peak_mb);
        std::error_code ec;
        fv.mb.push_back(static_cast<double>(fs::file_size(root / name, ec)) / 1e6);
        if (r.code != 0)
          std::fprintf(stderr, "bench_recording: %s ended with %d\n", qor.c_str(), r.code);
      }
    }
  }
  fs::remove_all(root);
  std::printf("Whole show: %.1f emulated seconds (%d display frames); medians of %d\n\n", show,
              static_cast<int>(show / kFrameSeconds + 0.5), runs);
  std::printf("| Recording | Wall time | x real time | Cores | Peak memory | Written |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const std::string& qor : builds) {
    Print("--record, " + qor, record[qor]);
    Print("--video .mp4, " + qor, video[qor]);
    if (lossless) Print("--video .mkv, " + qor, mkv[qor]);
  }
  return 0;
}
