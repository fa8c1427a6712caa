// The status line's texts, its pace and how it shares standard error with other messages.
#include "frontend/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontend/cli.h"
#include "frontend/headless.h"

namespace qor::frontend {
namespace {

using namespace std::chrono_literals;

TEST(ProgressTexts, ClockAndBytes) {
  struct Clock {
    double seconds;
    const char* text;
  };
  for (const Clock& c : {Clock{0, "0:00"}, Clock{59.99, "0:59"}, Clock{60, "1:00"},
                         Clock{100, "1:40"}, Clock{3599.5, "59:59"}, Clock{3600, "1:00:00"},
                         Clock{86400 + 62, "24:01:02"}, Clock{-3, "0:00"}})
    EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
  struct Bytes {
    std::uint64_t bytes;
    const char* text;
  };
  for (const Bytes& b :
       {Bytes{0, "0 B"}, Bytes{999, "999 B"}, Bytes{1000, "1.00 KB"}, Bytes{44'100, "44.1 KB"},
        Bytes{441'000, "441 KB"}, Bytes{999'499, "999 KB"}, Bytes{999'500, "1.00 MB"},
        Bytes{41'234'567, "41.2 MB"}, Bytes{1'210'000'000, "1.21 GB"}})
    EXPECT_EQ(BytesText(b.bytes), b.text) << b.bytes;
}

TEST(ProgressTexts, LineAndSummarySayWhatIsKnown) {
  ProgressFacts full;
  full.done = 72.4;
  full.total = 100;
  full.speed = 3.1;
  full.stage = "main part";
  full.written = "video 12.4 MB, 72 PNGs";
  ProgressFacts unbounded = full;
  unbounded.total.reset();
  unbounded.speed = 41.6;
  ProgressFacts first;  // the first line: no speed yet, nothing written
  first.total = 100;
  first.stage = "setup";
  ProgressFacts render;
  render.done_word = "rendered";
  render.done = 30;
  render.total = 3600;
  render.speed = 450;
  render.written = "WAV 1.32 MB";
  struct Case {
    const ProgressFacts& facts;
    const char* line;
  };
  const Case cases[] = {
      // 27.6 s to go at 3.1x: 8.9 s, shown as a whole 9.
      {full, "1:12 of 1:40 emulated, main part, 3.1x real time, 0:09 left; video 12.4 MB, 72 PNGs"},
      {unbounded, "1:12 emulated, main part, 42x real time; video 12.4 MB, 72 PNGs"},
      {first, "0:00 of 1:40 emulated, setup"},
      {render, "0:30 of 1:00:00 rendered, 450x real time, 0:08 left; WAV 1.32 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.facts), c.line);

  full.done = 100;
  EXPECT_EQ(SummaryText(full, 32.14),
            "1:40 emulated in 32.1 s (3.1x real time), last stage: main part; wrote video "
            "12.4 MB, 72 PNGs");
  EXPECT_EQ(SummaryText(render, 0.0667),
            "0:30 rendered in 0.07 s (450x real time); wrote WAV 1.32 MB");
  EXPECT_EQ(SummaryText(first, 75), "0:00 emulated in 1:15 (0.0x real time), last stage: setup");
}

TEST(ProgressPace, DrawsAFewTimesASecondAndFollowsTheRecentSpeed) {
  const auto t0 = ProgressPace::Clock::time_point{} + 1h;
  ProgressPace pace(t0);
  EXPECT_TRUE(pace.Due(t0));
  EXPECT_EQ(pace.Take(t0, 0), 0);  // one sample: no speed yet
  EXPECT_FALSE(pace.Due(t0 + 100ms));
  EXPECT_FALSE(pace.Due(t0 + ProgressPace::kInterval - 1ms));
  EXPECT_TRUE(pace.Due(t0 + ProgressPace::kInterval));
  // 1x for three seconds, then 30x: the speed is the last kWindow's, not the average.
  for (int s = 1; s <= 3; ++s) EXPECT_DOUBLE_EQ(pace.Take(t0 + s * 1s, s), 1.0);
  double speed = 0;
  for (int s = 4; s <= 6; ++s) speed = pace.Take(t0 + s * 1s, 3 + 30.0 * (s - 3));
  EXPECT_DOUBLE_EQ(speed, 30.0);
  EXPECT_DOUBLE_EQ(pace.Elapsed(t0 + 6s), 6.0);
}

// Show, a message from elsewhere, End: the message starts on a cleared line, the summary
// replaces the line, and the stream has its own buffer back afterwards.
TEST(ProgressLineTest, RewritesOneLineAndLetsMessagesThrough) {
  std::ostringstream err;
  {
    ProgressLine line(err, -1);
    line.Show("0:01 of 0:10 emulated");
    line.Show("0:02 of 0:10 emulated");
    err << "qor: could not write f.png\n";
    line.Show("0:03 of 0:10 emulated");
    line.End("0:10 emulated in 1.00 s");
    err << "qor: stopped after 10 emulated seconds\n";
    line.Show("standing");  // cleared when the line goes
  }
  err << "after\n";
  EXPECT_EQ(err.str(),
            "\rqor: 0:01 of 0:10 emulated\x1b[K"
            "\rqor: 0:02 of 0:10 emulated\x1b[K"
            "\r\x1b[Kqor: could not write f.png\n"
            "\rqor: 0:03 of 0:10 emulated\x1b[K"
            "\rqor: 0:10 emulated in 1.00 s\x1b[K\n"
            "qor: stopped after 10 emulated seconds\n"
            "\rqor: standing\x1b[K"
            "\r\x1b[K"
            "after\n");
}

TEST(LongRuns, AreBoundedOrRecording) {
  struct Case {
    std::vector<std::string> args;
    bool long_run;
  };
  const Case cases[] = {
      {{"--headless"}, false},
      {{"--headless", "--shot", "f10:a.png"}, false},
      {{"--headless", "/DIR"}, false},
      {{"--headless", "--seconds", "5"}, true},
      {{"--headless", "--wav", "a.wav"}, true},
      {{"--headless", "--video", "a.mp4"}, true},
      {{"--headless", "--record", "frames"}, true},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = ParseCommandLine(c.args);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(IsLongRun(p.options), c.long_run) << c.args.back();
  }
}

}  // namespace
}  // namespace qor::frontend
