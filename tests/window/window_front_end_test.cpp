#include "frontend/window/window_front_end.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/record/ffmpeg_process.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "testkit/fixtures.h"

namespace qor::frontend {
namespace {

namespace fs = std::filesystem;

// The window off screen (SDL's own off-screen driver) and without sound, on a fresh
// machine; the events the test pushes are the host's.
class WindowOffScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Options o;
    o.mute = true;
    o.window_shots = {{7, dir_.path() / "shot.png"}};
    window_ = std::make_unique<WindowFrontEnd>(o);
    window_->Attach(m_);
    pixels_.assign(640 * 400, 0x00FF8000);
  }
  void TearDown() override {
    window_.reset();
    SDL_Quit();
  }
  static void PushKey(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
  }
  // A frame end of the machine, as the VGA hands it over.
  void Frame(std::int64_t number) {
    platform::FrameView f;
    f.number = number;
    f.time = m_.Now();
    f.width = 640;
    f.height = 400;
    f.rgb = pixels_;
    window_->OnFrame(f);
  }
  testkit::TempDir dir_;
  platform::Machine m_;
  std::unique_ptr<WindowFrontEnd> window_;
  std::vector<std::uint32_t> pixels_;
};

TEST_F(WindowOffScreen, HostKeysReachTheKeyboardControllerAtTheFrameEnd) {
  PushKey(SDL_SCANCODE_DOWN, true);
  EXPECT_FALSE(m_.kbc().Full());
  Frame(0);
  // E0 in port 0x60, 50 waiting behind it.
  EXPECT_EQ(m_.kbc().Data(), 0xE0);
  EXPECT_EQ(m_.kbc().Queued(), 1u);
  PushKey(SDL_SCANCODE_DOWN, false);
  PushKey(SDL_SCANCODE_F11, true);  // the window's own key: nothing reaches the machine
  PushKey(SDL_SCANCODE_F11, false);
  Frame(1);
  EXPECT_EQ(m_.kbc().Queued(), 3u);  // 50, E0, D0
}

TEST_F(WindowOffScreen, ShotsAreTheFrameShownAndClosingStopsTheMachine) {
  Frame(6);
  EXPECT_FALSE(fs::exists(dir_.path() / "shot.png"));
  Frame(7);
  EXPECT_GT(fs::file_size(dir_.path() / "shot.png"), 0u);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(Frame(8), platform::MachineStop);
  EXPECT_TRUE(window_->Closed());
}

// After the program's end the last picture waits for a key. A stop request of the host
// ends the wait before anything else, as closing the window would: SIGHUP from a closing
// terminal would otherwise end the process at once, with its default.
TEST_F(WindowOffScreen, AStopRequestEndsTheWaitForAKey) {
  HostInterrupts host_stop;
  Frame(0);
  std::raise(SIGHUP);  // held, so pending
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);  // what would end the wait, were the request left aside
  window_->WaitForKeyOrClose(host_stop);
  EXPECT_FALSE(host_stop.TakeRequest());
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
}

// The threads of the process, by id.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  for (const auto& task : fs::directory_iterator("/proc/self/task"))
    ids.insert(task.path().filename().string());
  return ids;
}

// The signals a thread blocks, as the kernel reports them.
std::uint64_t BlockedIn(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

// The kernel hands a signal for the process to any thread that does not block it; a
// SIGHUP handed to a thread of the window's would end the process there, recordings
// unfinished. SDL's own threads block the signals themselves; the threads that other
// libraries start while the window opens (a sound server's client loop, a graphics
// driver's workers) take the mask of the thread that opens it. Every thread started for
// the window leaves the stop signals to the machine's thread, which itself blocks them
// only while a run watches for them.
TEST(WindowSignals, TheWindowsThreadsLeaveStopSignalsToTheMachinesThread) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::set<std::string> before = Threads();
  Options o;  // with sound: the sound device runs a thread of its own
  std::unique_ptr<WindowFrontEnd> window = OpenWindow(o);
  int started = 0;
  for (const std::string& t : Threads()) {
    if (before.count(t)) continue;
    ++started;
    const std::uint64_t blocked = BlockedIn(t);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
      EXPECT_EQ(blocked >> (sig - 1) & 1, 1u) << "thread " << t << ", signal " << sig;
  }
  const std::uint64_t own = BlockedIn(std::to_string(gettid()));
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(own >> (sig - 1) & 1, 0u) << sig;
  window.reset();
  SDL_Quit();
  if (started == 0) GTEST_SKIP() << "SDL started no thread for the window here";
}

// Shift+F12 starts a video of what the window shows and Shift+F12 stops it: every display
// frame in between, with the card's sound, goes into qor-video-FRAME.mp4 in the current
// folder, named after its first frame.
TEST_F(WindowOffScreen, ShiftF12RecordsEveryFrameWithTheSound) {
  if (FindFfmpeg().empty()) GTEST_SKIP() << "ffmpeg not installed";
  const fs::path was = fs::current_path();
  fs::current_path(dir_.path());
  auto shift_f12 = [] {
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = SDL_SCANCODE_F12;
      e.key.keysym.sym = SDLK_F12;
      e.key.keysym.mod = KMOD_LSHIFT;
      SDL_PushEvent(&e);
    }
  };
  const std::vector<std::uint8_t> tone(315, 0xA0);
  Frame(0);
  shift_f12();
  for (std::int64_t n = 1; n <= 21; ++n) {
    if (n == 21) shift_f12();  // taken at the end of frame 21, the video's last
    Frame(n);
    window_->OnAudio(platform::Vga::FrameStart(n), {22050, 1}, tone);
  }
  Frame(22);
  window_->FinishCapture();
  fs::current_path(was);
  EXPECT_FALSE(window_->RecordingFailed());
  const fs::path video = dir_.path() / "qor-video-2.mp4";
  ASSERT_TRUE(fs::exists(video));
  std::string probe;
  const std::string command =
      "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 "
      "'" +
      video.string() + "'";
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) probe += buf;
    pclose(p);
  }
  EXPECT_EQ(probe.substr(0, 9), "video,20\n") << probe;  // frames 2 to 21
  EXPECT_NE(probe.find("audio"), std::string::npos) << probe;
}

// Puts the built !QOR.EXE into `dir` for a window run off the screen; false without one.
bool WithProgramFile(const fs::path& dir) {
  const char* bin = std::getenv("QOR_BINARY_DIR");
  const fs::path exe = bin ? fs::path(bin) / "frontend" / "!QOR.EXE" : fs::path();
  if (exe.empty() || !fs::exists(exe)) return false;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  fs::copy_file(exe, dir / "!QOR.EXE");
  return true;
}

// A --window-shot that cannot be written ends the run with exit code 3, as --shot does.
TEST(WindowRun, AWindowShotThatCannotBeWrittenEndsWith3) {
  testkit::TempDir dir;
  if (!WithProgramFile(dir.path())) GTEST_SKIP() << "no built !QOR.EXE";
  for (const auto& [shot, code] :
       {std::pair{dir.path() / "shot.png", kExitTimeLimit},
        std::pair{dir.path() / "missing" / "shot.png", kExitHostError}}) {
    ParsedOptions p =
        ParseCommandLine({"--dir", dir.path().string(), "--mute", "--exit", "--seconds", "0.2",
                          "--window-shot", "f3:" + shot.string()});
    ASSERT_EQ(p.error, "");
    std::ostringstream screen;
    EXPECT_EQ(RunWindow(p.options, screen, false), code) << shot;
  }
}

// The window's pacing figures carry the processor's share of each stage, as
// --cpu-stats prints it.
TEST(WindowRun, PacingFiguresTellTheProcessorsShare) {
  testkit::TempDir dir;
  if (!WithProgramFile(dir.path())) GTEST_SKIP() << "no built !QOR.EXE";
  ParsedOptions p = ParseCommandLine({"--dir", dir.path().string(), "--mute", "--exit", "--seconds",
                                      "0.5", "--cpu", "286:12", "--pacing-stats"});
  ASSERT_EQ(p.error, "");
  std::ostringstream screen;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunWindow(p.options, screen, false), kExitTimeLimit);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("qor: processor: 286 at 12 MHz; share of each display frame"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("qor:   setup "), std::string::npos) << err;
}

}  // namespace
}  // namespace qor::frontend
