// Faults of the host around a whole run: the program file missing or damaged, the
// configuration file that cannot be written, and the machine stopped from outside while
// recordings are being written. Each ends with the program's own message or a clean stop,
// and nothing the user keeps is damaged.
#include "testkit/host_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "frontend/cli.h"
#include "frontend/headless.h"
#include "frontend/record/frame_recorder.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"

namespace qor::reliability {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path BuiltProgramFile() {
  const char* bin = std::getenv("QOR_BINARY_DIR");
  return bin ? fs::path(bin) / "frontend" / "!QOR.EXE" : fs::path();
}

struct RunResult {
  int code;
  std::string screen;
};

// A headless run; with `signal`, the host process gets that signal at emulated time
// `signal_at`, as from Ctrl+C or a closing terminal.
RunResult RunIn(const fs::path& dir, std::vector<std::string> args, int signal = 0,
                platform::Time signal_at = 0) {
  args.insert(args.end(), {"--headless", "--dir", dir.string()});
  frontend::ParsedOptions p = frontend::ParseCommandLine(args);
  EXPECT_EQ(p.error, "");
  std::ostringstream screen;
  frontend::RunHooks hooks;
  if (signal != 0) {
    hooks.attach = [signal, signal_at](platform::Machine& m) {
      m.sched().At(signal_at, [signal] { std::raise(signal); });
    };
  }
  const int code = frontend::RunIntro(p.options, screen, false, hooks);
  return {code, screen.str()};
}

TEST(HostFaults, DamagedOrMissingProgramFileEndsWithIntroCorrupted) {
  const fs::path built = BuiltProgramFile();
  if (built.empty() || !fs::exists(built)) GTEST_SKIP() << "no built !QOR.EXE";
  const Bytes whole = testkit::ReadFileBytes(built);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  auto write = [](const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  std::optional<testkit::FifoWatch> fifo;
  const Case cases[] = {
      {"missing", [](const fs::path&) {}},
      {"a folder in its place", [](const fs::path& p) { fs::create_directory(p); }},
      {"a FIFO in its place", [&](const fs::path& p) { fifo.emplace(p); }},
      {"a link to a program file outside the folder",
       [&](const fs::path& p) { fs::create_symlink(built, p); }},
      {"empty", [&](const fs::path& p) { write(p, {}); }},
      {"cut inside the executable part",
       [&](const fs::path& p) { write(p, Bytes(whole.begin(), whole.begin() + 20000)); }},
      {"cut inside the directory",
       [&](const fs::path& p) { write(p, Bytes(whole.begin(), whole.begin() + 31110 + 30)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    c.make(dir.path() / "!QOR.EXE");
    const RunResult r = RunIn(dir.path(), {"--seconds", "5"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.screen.find("Intro corrupted!"), std::string::npos) << r.screen;
    if (fifo) {
      EXPECT_FALSE(fifo->ReaderSeen()) << "the run waited in open()";
    }
    fifo.reset();
  }
}

// A configuration file that cannot be created (a folder, a FIFO or a read-only file in
// its place, a link that leads out of the DOS folder) or whose write fails (the disk is
// full): the setup's own dialog says so, a key brings the menu back, Esc leaves the setup,
// Ctrl+C while the dialog is up stops cleanly, and what stood at !QOR.CFG is still there,
// as is the file outside the folder that the link names.
TEST(HostFaults, ConfigurationThatCannotBeSavedShowsTheDialogAndKeepsTheFile) {
  const fs::path built = BuiltProgramFile();
  if (built.empty() || !fs::exists(built)) GTEST_SKIP() << "no built !QOR.EXE";
  const Bytes stored = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};  // not 34 bytes: the menu comes
  auto write = [&](const fs::path& p) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()),
               static_cast<std::streamsize>(stored.size()));
  };
  std::optional<testkit::FifoWatch> fifo;
  struct Case {
    const char* name;
    std::function<void(const fs::path& cfg, const fs::path& outside)> make;
    bool disk_full = false;
  };
  const Case cases[] = {
      {"a folder at !QOR.CFG", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
      {"a full disk", [&](const fs::path& p, const fs::path&) { write(p); }, true},
      {"a link to a file outside the folder",
       [&](const fs::path& p, const fs::path& outside) {
         write(outside);
         fs::create_symlink(outside, p);
       }},
      {"a link to /dev/full",
       [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/full", p); }},
      {"a FIFO at !QOR.CFG", [&](const fs::path& p, const fs::path&) { fifo.emplace(p); }},
      {"a read-only !QOR.CFG",
       [&](const fs::path& p, const fs::path&) {
         write(p);
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool to_the_end : {false, true}) {
      testkit::TempDir root;
      const fs::path dir = root.path() / "dos", outside = root.path() / "outside.cfg";
      fs::create_directory(dir);
      fs::copy_file(built, dir / "!QOR.EXE");
      const fs::path cfg = dir / "!QOR.CFG";
      c.make(cfg, outside);
      const fs::file_type type = fs::symlink_status(cfg).type();
      std::optional<testkit::FileSizeLimit> full;
      if (c.disk_full) full.emplace(0);
      // Enter saves and fails; a key closes the dialog; Esc rejects, which saves again,
      // fails again, and a key closes the dialog once more.
      const RunResult r =
          to_the_end
              ? RunIn(dir, {"--keys", "3:Enter,4.5:Enter,5.5:Esc,7:Enter", "--seconds", "12"})
              : RunIn(dir, {"--keys", "3:Enter", "--seconds", "60"}, SIGINT,
                      platform::Seconds(4.5));
      full.reset();
      if (to_the_end) {
        EXPECT_EQ(r.code, 0) << r.screen;
      } else {
        EXPECT_EQ(r.code, frontend::kExitStopped);  // Ctrl+C while the dialog is up
        EXPECT_NE(r.screen.find("I'm unable to save your configuration. Please check disk!"),
                  std::string::npos)
            << r.screen;
      }
      EXPECT_EQ(fs::symlink_status(cfg).type(), type);
      if (type == fs::file_type::regular && !c.disk_full) {
        EXPECT_EQ(testkit::ReadFileBytes(cfg), stored);
      }
      if (fs::exists(outside)) {
        EXPECT_EQ(testkit::ReadFileBytes(outside), stored);
      }
      if (fifo) {
        EXPECT_FALSE(fifo->ReaderSeen());
      }
      fifo.reset();
    }
  }
}

// The DOS answer that the setup's check relies on: a write the disk refuses comes back
// short of the count asked for.
TEST(HostFaults, WriteToAFullDiskComesBackShort) {
  testkit::TempDir dir;
  platform::MachineConfig config;
  config.dos_dir = dir.path();
  platform::Machine m(config);
  const platform::DosResult created = m.dos().Create("FULL.DAT");
  ASSERT_TRUE(created.ok());
  const auto handle = static_cast<std::uint16_t>(created.value);
  {
    testkit::FileSizeLimit full(0);
    const platform::DosResult written = m.dos().Write(handle, platform::FarPtr{0x2000, 0}, 34);
    EXPECT_LT(written.value, 34u);
  }
  m.dos().Close(handle);
}

// The machine stopped from the host at any stage, by Ctrl+C, by SIGTERM, by SIGHUP (the
// terminal closed) or by the time limit: the WAV file's sizes match its length, every PNG is
// complete, and so is the video where ffmpeg is installed.
TEST(HostFaults, StoppedRunLeavesValidRecordings) {
  const fs::path built = BuiltProgramFile();
  if (built.empty() || !fs::exists(built)) GTEST_SKIP() << "no built !QOR.EXE";
  struct Case {
    const char* stage;
    int signal;  // 0: the time limit
    double at;   // emulated seconds
    int code;
    bool sound;  // the music plays when the stop comes
    bool video;  // also encode a video (every frame drawn: slow over long runs)
  };
  const Case cases[] = {
      {"the setup", SIGINT, 2, frontend::kExitStopped, false, true},
      {"the title", SIGTERM, 6, frontend::kExitStopped, false, true},
      {"the frame sequence", SIGINT, 20, frontend::kExitStopped, false, false},
      {"the main part", 0, 36, frontend::kExitTimeLimit, true, false},
      {"the main part", SIGHUP, 36, frontend::kExitStopped, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    testkit::TempDir dir;
    fs::copy_file(built, dir.path() / "!QOR.EXE");
    const fs::path wav = dir.path() / "out.wav", frames = dir.path() / "frames",
                   video = dir.path() / "out.mp4";
    const std::string seconds = std::to_string(c.signal ? c.at + 60 : c.at);
    std::vector<std::string> args = {"--keys",     "3:Enter",  "--seconds",     seconds,   "--wav",
                                     wav.string(), "--record", frames.string(), "--every", "70"};
    const bool with_video = c.video && !FrameRecorder::FindFfmpeg().empty();
    if (with_video) args.insert(args.end(), {"--video", video.string()});
    const RunResult r = RunIn(dir.path(), args, c.signal, platform::Seconds(c.at));
    EXPECT_EQ(r.code, c.code);

    const Bytes w = testkit::ReadFileBytes(wav);
    ASSERT_GE(w.size(), 44u);
    auto u32 = [&](std::size_t at) {
      return std::uint32_t{w[at]} | std::uint32_t{w[at + 1]} << 8 | std::uint32_t{w[at + 2]} << 16 |
             std::uint32_t{w[at + 3]} << 24;
    };
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), w.size() - 8);
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    EXPECT_EQ(u32(40), w.size() - 44);
    // The file lasts as long as the run, silent where the card played nothing.
    const std::uint32_t frame_bytes = u32(28) / u32(24);  // byte rate / sample rate
    EXPECT_NEAR(static_cast<double>(w.size() - 44) / frame_bytes / u32(24), c.at, 0.1);
    EXPECT_EQ(std::any_of(w.begin() + 44, w.end(), [](std::uint8_t v) { return v != 0x80; }),
              c.sound);

    int pngs = 0;
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    for (const auto& e : fs::directory_iterator(frames)) {
      const Bytes png = testkit::ReadFileBytes(e.path());
      ASSERT_GE(png.size(), iend.size()) << e.path();
      EXPECT_TRUE(std::equal(iend.begin(), iend.end(), png.end() - 12)) << e.path();
      ++pngs;
    }
    EXPECT_GT(pngs, 0);

    if (with_video) {
      // ffmpeg writes the index box at the end, and only when it was let finish.
      const Bytes v = testkit::ReadFileBytes(video);
      ASSERT_GE(v.size(), 8u);
      EXPECT_EQ(std::string(v.begin() + 4, v.begin() + 8), "ftyp");
      const std::string moov = "moov";
      EXPECT_NE(std::search(v.begin(), v.end(), moov.begin(), moov.end()), v.end());
    }
  }
}

}  // namespace
}  // namespace qor::reliability
