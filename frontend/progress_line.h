// The status line of long work on a terminal: one line on standard error, rewritten in
// place ('\r', then the text, then "erase to the end of the line") a few times a second
// by host time, and at the end replaced by one summary line. Off a terminal none of it is
// written, so logs and pipes see only the usual messages.
//
// While the line stands, a message written to the same stream (a recorder's complaint,
// from any thread) first clears it, so that the message starts at the left margin; the
// next update draws the line again below it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace qor::frontend {

// Whether long work shows the line: standard error is a terminal and --quiet was not given.
bool StatusLineWanted(bool quiet);

// "0:07", "1:40", "1:02:03": whole seconds as a clock shows them.
std::string ClockText(double seconds);
// "812 B", "40.3 KB", "441 KB", "1.21 GB": three digits, powers of 1000.
std::string BytesText(std::uint64_t bytes);

// Where long work stands.
struct ProgressFacts {
  const char* done_word = "emulated";  // what the seconds are: "emulated", "rendered"
  double done = 0;                     // seconds done
  std::optional<double> total;         // seconds of the whole work, when the end is known
  double speed = 0;                    // seconds done per host second; 0: not known yet
  std::string stage;                   // where the show stands; empty: nothing to tell
  std::string written;                 // what has been written so far; empty: nothing
};

// "1:12 of 1:40 emulated, main part, 3.1x real time, 0:09 left; video 12.4 MB, 72 PNGs"
std::string StatusText(const ProgressFacts& facts);
// "1:40 emulated in 32.1 s (3.1x real time), last stage: main part; wrote video 41.2 MB
// (7009 frames), 100 PNGs": `host_seconds` is the work's whole time; `facts.speed` is not
// used.
std::string SummaryText(const ProgressFacts& facts, double host_seconds);

// When to draw next, and the speed over the last few seconds of host time (work slows
// and speeds up by stage, and the time left follows the recent pace).
class ProgressPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(250);
  static constexpr Clock::duration kWindow = std::chrono::seconds(3);

  explicit ProgressPace(Clock::time_point start);
  // True at the first call and then once kInterval has passed since the last Take.
  bool Due(Clock::time_point now) const;
  // Notes `done` seconds of work at `now` and returns the speed since the oldest sample
  // within kWindow (0 at the first call).
  double Take(Clock::time_point now, double done);
  double Elapsed(Clock::time_point now) const;

 private:
  struct Sample {
    Clock::time_point at;
    double done;
  };
  Clock::time_point start_;
  std::deque<Sample> samples_;
};

class ProgressLine {
 public:
  // Draws on `out`, which it takes over while it lives: it keeps `out`'s buffer and puts
  // one of its own in front. `terminal_fd`: where to ask the terminal's width (the line is
  // cut to fit, since a wrapped line is not rewritten in place); -1: never cut.
  ProgressLine(std::ostream& out, int terminal_fd);
  // Clears a line that still stands and gives `out` its buffer back.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The line now reads "qor: " + text.
  void Show(std::string_view text);
  // The line is taken away; the cursor is at the left margin of an empty line.
  void Clear();
  // The line gives way to "qor: " + summary and a new line.
  void End(std::string_view summary);

 private:
  // Passes everything on to the stream's own buffer, clearing a standing line first.
  class Guard : public std::streambuf {
   public:
    Guard(std::streambuf* target, std::mutex& mutex, bool& standing)
        : target_(target), mutex_(mutex), standing_(standing) {}

   protected:
    int overflow(int ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    void ClearStanding();
    std::streambuf* target_;
    std::mutex& mutex_;
    bool& standing_;
  };
  void Put(std::string_view bytes);  // to the target, with the mutex held
  std::size_t Width() const;

  std::ostream& out_;
  int terminal_fd_;
  std::streambuf* target_;
  std::mutex mutex_;
  bool standing_ = false;  // a status line is on the screen, the cursor at its end
  Guard guard_;
};

}  // namespace qor::frontend
