// `qor` with its standard error on a terminal (a pseudo-terminal the test reads): the
// status line of long runs advances in place and gives way to one summary line; with
// --quiet, or with standard error in a file, nothing of it is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testkit/fixtures.h"
#include "tests/e2e/intro_run.h"

namespace qor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kErase = "\x1b[K";

struct TerminalRun {
  int code = -1;
  std::string terminal;  // every byte qor wrote to the terminal
  bool timed_out = false;
  double seconds = 0;  // how long it ran, by the host's clock
};

struct TerminalPlan {
  std::vector<std::string> args;  // after the program name
  int columns = 200;
  fs::path err_file;  // given: standard error goes there, standard output to the terminal
  // Once this holds for what the terminal has received, qor gets SIGINT (a Ctrl+C).
  std::function<bool(const std::string&)> interrupt_when;
};

// Runs the built qor on a new pseudo-terminal that passes bytes through unchanged (no
// "\n" to "\r\n"); its standard output goes to /dev/null unless standard error has a file.
TerminalRun RunOnTerminal(const TerminalPlan& plan) {
  const std::string qor = (ProgramFile().parent_path() / "qor").string();
  std::vector<std::string> words = {qor};
  words.insert(words.end(), plan.args.begin(), plan.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  termios raw{};
  cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(plan.columns);

  TerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, &raw, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    if (plan.err_file.empty()) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
    } else {
      const int err = open(plan.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::minutes(3);
  bool interrupted = false;
  char buf[4096];
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      run.timed_out = true;
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO: the terminal's other side is closed
    run.terminal.append(buf, static_cast<std::size_t>(n));
    if (!interrupted && plan.interrupt_when && plan.interrupt_when(run.terminal)) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The lines drawn in place: each "\rqor: TEXT\x1b[K" not followed by a new line.
std::vector<std::string> StatusLines(const std::string& t) {
  std::vector<std::string> lines;
  for (std::size_t at = t.find("\rqor: "); at != std::string::npos;
       at = t.find("\rqor: ", at + 1)) {
    const std::size_t end = t.find(kErase, at);
    if (end == std::string::npos) break;
    if (end + kErase.size() < t.size() && t[end + kErase.size()] == '\n') continue;  // a summary
    lines.push_back(t.substr(at + 1, end - at - 1));
  }
  return lines;
}

// The summary line: "\rqor: TEXT\x1b[K\n", the only line drawn that ends a line.
std::vector<std::string> Summaries(const std::string& t) {
  std::vector<std::string> lines;
  const std::regex summary("\rqor: ([^\r\n]*)\x1b\\[K\n");
  for (auto it = std::sregex_iterator(t.begin(), t.end(), summary); it != std::sregex_iterator();
       ++it)
    lines.push_back("qor: " + (*it)[1].str());
  return lines;
}

// Emulated seconds at the start of a status line: "qor: 1:02:03 of ..." or "qor: 0:42 ...".
double SecondsDone(const std::string& line) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("^qor: (?:(\\d+):)?(\\d+):(\\d\\d) "))) return -1;
  return (m[1].matched ? std::stod(m[1]) * 3600 : 0) + std::stod(m[2]) * 60 + std::stod(m[3]);
}

// Nothing else is ever written behind a standing line: after the erase that ends a drawn
// line comes the next drawing, a new line or the end (an erase at the margin, "\r\x1b[K",
// clears the line for what follows).
void ExpectNothingGluedToTheLine(const std::string& t) {
  for (std::size_t at = t.find(kErase); at != std::string::npos; at = t.find(kErase, at + 1)) {
    const std::size_t next = at + kErase.size();
    if (at == 0 || t[at - 1] == '\r' || next == t.size()) continue;
    EXPECT_TRUE(t[next] == '\r' || t[next] == '\n') << t.substr(at, 80);
  }
}

class StatusLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
    fs::copy_file(ProgramFile(), dir_.path() / "!QOR.EXE");
  }
  std::vector<std::string> Headless(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--headless", "--dir", dir_.path().string()});
    return args;
  }
  testkit::TempDir dir_;
};

// A long bounded run, stopped with Ctrl+C once the line has been drawn a few times in the
// main part: the emulated time grows from line to line, each line tells the whole length,
// the stage, the speed and the time left, and the summary closes the output.
TEST_F(StatusLine, AdvancesInPlaceAndEndsWithTheSummary) {
  TerminalPlan plan;
  plan.args = Headless({"--keys", "1:Enter", "--seconds", "100000"});
  plan.interrupt_when = [](const std::string& t) {
    const std::vector<std::string> lines = StatusLines(t);
    return lines.size() >= 4 && lines.back().find("main part") != std::string::npos;
  };
  const TerminalRun r = RunOnTerminal(plan);
  ASSERT_FALSE(r.timed_out) << r.terminal;
  EXPECT_EQ(r.code, 130) << r.terminal;  // stopped from the host
  const std::vector<std::string> lines = StatusLines(r.terminal);
  ASSERT_GE(lines.size(), 4u) << r.terminal;
  // A few times a second: at the start, then at most every quarter of a second.
  EXPECT_LE(static_cast<double>(lines.size()), 2 + r.seconds * 4) << r.seconds << " s";
  EXPECT_EQ(lines.front(), "qor: 0:00 of 27:46:40 emulated, setup");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_GE(SecondsDone(lines[i]), SecondsDone(lines[i - 1]));
    EXPECT_TRUE(std::regex_search(
        lines[i], std::regex(" of 27:46:40 emulated, [a-z ]+, \\d+(\\.\\d)?x real time, "
                             "\\d+:\\d\\d(:\\d\\d)? left$")));
  }
  EXPECT_GT(SecondsDone(lines.back()), SecondsDone(lines[1]));
  EXPECT_NE(lines.back().find("main part"), std::string::npos);

  const std::vector<std::string> summaries = Summaries(r.terminal);
  ASSERT_EQ(summaries.size(), 1u) << r.terminal;
  EXPECT_TRUE(std::regex_match(summaries[0],
                               std::regex("qor: \\d+:\\d\\d emulated in \\d+\\.\\d+ s "
                                          "\\(\\d+(\\.\\d)?x real time\\), last stage: main part")))
      << summaries[0];
  EXPECT_GE(SecondsDone(summaries[0]), SecondsDone(lines.back()));
  EXPECT_TRUE(r.terminal.ends_with(summaries[0] + std::string(kErase) + "\n"));
  ExpectNothingGluedToTheLine(r.terminal);
}

// On a narrow terminal every line fits the width, cut where one of its parts ends (a line
// that wraps would not be rewritten in place).
TEST_F(StatusLine, FitsTheTerminal) {
  TerminalPlan plan;
  plan.columns = 40;
  plan.args = Headless({"--keys", "1:Enter", "--seconds", "100000"});
  plan.interrupt_when = [](const std::string& t) { return StatusLines(t).size() >= 3; };
  const TerminalRun r = RunOnTerminal(plan);
  ASSERT_FALSE(r.timed_out) << r.terminal;
  const std::vector<std::string> lines = StatusLines(r.terminal);
  ASSERT_GE(lines.size(), 3u) << r.terminal;
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), 40u) << line;
    EXPECT_TRUE(
        std::regex_match(line, std::regex("qor: \\d+:\\d\\d of 27:46:40 emulated(, [a-z ]+)?")))
        << line;
  }
  ASSERT_EQ(Summaries(r.terminal).size(), 1u) << r.terminal;
}

// A recording that runs to its limit: the WAV's note, written while the line stands,
// comes on a line of its own, and the summary, with what was written, comes before the
// reason of the stop.
TEST_F(StatusLine, LetsMessagesThroughAndSaysWhatWasWritten) {
  TerminalPlan plan;
  plan.args = Headless(
      {"--keys", "1:Enter", "--seconds", "12", "--wav", (dir_.path() / "show.wav").string()});
  const TerminalRun r = RunOnTerminal(plan);
  ASSERT_FALSE(r.timed_out) << r.terminal;
  EXPECT_EQ(r.code, 124) << r.terminal;
  const std::vector<std::string> lines = StatusLines(r.terminal);
  ASSERT_GE(lines.size(), 2u) << r.terminal;
  EXPECT_EQ(lines.front(), "qor: 0:00 of 0:12 emulated, setup; WAV 44 B");
  EXPECT_EQ(lines.back(), "qor: 0:12 emulated; finishing the recordings");
  EXPECT_NE(r.terminal.find("\r\x1b[Kqor: the sound card played nothing in this run"),
            std::string::npos)
      << r.terminal;
  const std::vector<std::string> summaries = Summaries(r.terminal);
  ASSERT_EQ(summaries.size(), 1u) << r.terminal;
  // 12 s of silence at 22050 Hz, 8-bit mono, and the header: 264644 bytes.
  EXPECT_TRUE(std::regex_match(summaries[0], std::regex("qor: 0:12 emulated in .*, last stage: "
                                                        "title; wrote WAV 265 KB")))
      << summaries[0];
  EXPECT_TRUE(r.terminal.ends_with(summaries[0] + std::string(kErase) +
                                   "\nqor: stopped after 12 emulated seconds\n"))
      << r.terminal;
  ExpectNothingGluedToTheLine(r.terminal);
}

TEST_F(StatusLine, RenderModuleShowsItsLineToo) {
  const fs::path module = ProgramFile().parent_path().parent_path() / "assets" / "module.mod";
  ASSERT_TRUE(fs::exists(module)) << module;
  TerminalPlan plan;
  plan.args = {"--render-module", module.string(), "--rate", "11025",
               "--seconds",       "600",           "-o",     (dir_.path() / "m.wav").string()};
  const TerminalRun r = RunOnTerminal(plan);
  ASSERT_FALSE(r.timed_out) << r.terminal;
  EXPECT_EQ(r.code, 0) << r.terminal;
  const std::vector<std::string> lines = StatusLines(r.terminal);
  ASSERT_GE(lines.size(), 1u) << r.terminal;
  EXPECT_EQ(lines.front(), "qor: 0:00 of 10:00 rendered; WAV 44 B");
  const std::vector<std::string> summaries = Summaries(r.terminal);
  ASSERT_EQ(summaries.size(), 1u) << r.terminal;
  // 600 s at 11025 Hz, mono: 6615000 bytes and the header.
  EXPECT_TRUE(
      std::regex_match(summaries[0], std::regex("qor: 10:00 rendered in .* real time\\); wrote WAV "
                                                "6.62 MB")))
      << summaries[0];
  EXPECT_TRUE(r.terminal.ends_with(summaries[0] + std::string(kErase) + "\n"));
}

// --quiet on a terminal, and standard error in a file while standard output is the
// terminal: only the usual message, byte for byte.
TEST_F(StatusLine, IsNotWrittenWhenQuietOrOffATerminal) {
  const std::string stopped = "qor: stopped after 3 emulated seconds\n";
  TerminalPlan quiet;
  quiet.args = Headless({"--quiet", "--keys", "1:Enter", "--seconds", "3"});
  const TerminalRun q = RunOnTerminal(quiet);
  EXPECT_EQ(q.code, 124);
  EXPECT_EQ(q.terminal, stopped);

  TerminalPlan to_file;
  to_file.err_file = dir_.path() / "err.txt";
  to_file.args = Headless({"--keys", "1:Enter", "--seconds", "3"});
  const TerminalRun f = RunOnTerminal(to_file);
  EXPECT_EQ(f.code, 124);
  EXPECT_EQ(f.terminal.find("\rqor: "), std::string::npos);  // the final screen only
  std::ifstream err(to_file.err_file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), stopped);
}

}  // namespace
}  // namespace qor::e2e
