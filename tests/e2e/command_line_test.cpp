// The `qor` executable itself, as a shell runs it: its exit code and what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/fixtures.h"
#include "tests/e2e/intro_run.h"

namespace qor::e2e {
namespace {

namespace fs = std::filesystem;

struct Output {
  int code = -1;
  std::string text;  // standard output and standard error
};

// `qor --headless --dir DIR ARGS`, through the shell.
Output RunQorIn(const fs::path& dir, const std::string& args) {
  const fs::path qor = ProgramFile().parent_path() / "qor";
  std::string command = "'";
  command.append(qor.string()).append("' --headless --dir '").append(dir.string());
  command.append("' ").append(args).append(" 2>&1");
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf;
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.text.append(buf.data(), n);
  const int status = pclose(pipe);
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The same in a fresh folder holding the program file.
Output RunQor(const std::string& args) {
  testkit::TempDir dir;
  fs::copy_file(ProgramFile(), dir.path() / "!QOR.EXE");
  return RunQorIn(dir.path(), args);
}

TEST(CommandLine, ExitCodeAndOutputReachTheShell) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  struct Case {
    const char* args;
    int code;
    const char* output;  // a part of what it prints; nullptr: it prints nothing
  };
  const Case cases[] = {
      {"/DIR", 0, "QORPIC "},
      {"--cpu 8086", 0, "Sorry, AT class-machine needed for this demo!"},
      {"--keys 1:Esc --seconds 5", 0, nullptr},  // the cleared DOS screen
      {"--keys 1:Enter,f1400:Delete --seconds 40", 0, "TORVA QOR INTRO"},
      {"--seconds 2", 124, "qor: stopped after 2 emulated seconds"},
      {"--cpu 186", 2, "--cpu takes 8086, 286, 386 or 486"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Output out = RunQor(c.args);
    EXPECT_EQ(out.code, c.code) << out.text;
    if (c.output) {
      EXPECT_NE(out.text.find(c.output), std::string::npos) << out.text;
    } else {
      EXPECT_EQ(out.text, "");
    }
  }
}

// A recording named after a file the machine reads is refused before the run: exit code
// 3, a message, and the program file as it was (the recording would have replaced it).
TEST(CommandLine, RecordingOverTheProgramFileIsRefused) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  testkit::TempDir dir;
  const fs::path exe = dir.path() / "!QOR.EXE";
  fs::copy_file(ProgramFile(), exe);
  const auto size = fs::file_size(exe);
  fs::create_symlink("./!QOR.EXE", dir.path() / "show.mp4");
  const std::string d = "'" + dir.path().string() + "/";
  for (const std::string& args :
       {"--wav " + d + "!QOR.EXE'", "--video " + d + "show.mp4'", "--shot f1:" + d + "!QOR.CFG'",
        "--record " + d + "!QOR.EXE'", "--window-shot f1:" + d + "!qor.exe'"}) {
    SCOPED_TRACE(args);
    const Output out = RunQorIn(dir.path(), args + " --keys 1:Enter --seconds 3");
    EXPECT_EQ(out.code, 3) << out.text;
    EXPECT_NE(out.text.find("which the machine reads"), std::string::npos) << out.text;
    EXPECT_EQ(fs::file_size(exe), size);
    EXPECT_FALSE(fs::exists(dir.path() / "!QOR.CFG"));  // the run never started
  }
}

// --cpu-stats: a line per stage of the show with its frames and the processor's share,
// and the watchdog's frame when it ended the show.
TEST(CommandLine, CpuStatsTellEachStageAndTheWatchdogsFrame) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  struct Case {
    const char* cpu;
    const char* name;
    bool watchdog;
  };
  for (const Case& c : {Case{"286:2", "286 at 2 MHz", true}, Case{"486", "486 at 66 MHz", false}}) {
    SCOPED_TRACE(c.cpu);
    testkit::TempDir dir;
    fs::copy_file(ProgramFile(), dir.path() / "!QOR.EXE");
    const std::vector<std::uint8_t> config = ConfigBytes(17, 0);  // 22000 Hz
    std::ofstream(dir.path() / "!QOR.CFG", std::ios::binary)
        .write(reinterpret_cast<const char*>(config.data()),
               static_cast<std::streamsize>(config.size()));
    const Output out = RunQorIn(
        dir.path(), std::string("--cpu ") + c.cpu + " --cpu-stats --keys 1.5:Enter --seconds 100");
    EXPECT_NE(out.text.find(std::string("qor: processor: ") + c.name), std::string::npos)
        << out.text;
    for (const char* stage : {"setup", "loading", "title", "frame sequence", "intro wait"}) {
      const std::size_t at = out.text.find(std::string("qor:   ") + stage + " ");
      ASSERT_NE(at, std::string::npos) << stage << "\n" << out.text;
      const std::string line = out.text.substr(at, out.text.find('\n', at) - at);
      EXPECT_NE(line.find(" frames, mean "), std::string::npos) << line;
      EXPECT_NE(line.find("%, worst "), std::string::npos) << line;
    }
    const std::size_t dog = out.text.find("qor: watchdog fired in frame ");
    EXPECT_EQ(dog != std::string::npos, c.watchdog) << out.text;
    if (c.watchdog) {
      EXPECT_NE(out.text.find("(intro wait)", dog), std::string::npos) << out.text;
      EXPECT_EQ(out.code, 0);  // the show went to its ending and the closing page
      EXPECT_EQ(out.text.find("qor:   fade-out"), std::string::npos) << "no fades";
    } else {
      EXPECT_EQ(out.code, 124);  // the run loop runs until the time limit
    }
  }
}

}  // namespace
}  // namespace qor::e2e
