// The builder's checks: each bad score or instrument line is reported at its line and
// channel, and a sound score passes.
#include <gtest/gtest.h>

#include <string>

#include "tools/music/score.h"

namespace qor::music {
namespace {

constexpr const char* kInstruments =
    "01 kick kick length=600\n"
    "02 bass tone length=300 loop=256 cycle=64\n";

// A sound two-row song around one row under test, which is line 3.
std::string Song(const std::string& row, const std::string& order = "order a") {
  return "title t\npattern a\n" + row +
         "\n63  ... .. ... | ... .. ... | ... .. ... | ... .. B00\n" + order + "\n";
}

std::vector<Fault> Check(const std::string& score, const std::string& instruments = kInstruments) {
  Faults faults;
  const InstrumentSet set = ReadInstruments(instruments, "instruments.txt", faults);
  const Score s = ReadScore(score, "score.txt", faults);
  if (faults.Empty()) CheckInstruments(s, set, "score.txt", faults);
  return faults.List();
}

TEST(ScoreChecks, SoundScorePasses) {
  const auto faults = Check(Song("00  C-2 01 F06 | A-1 02 A04 | E-2 02 037 | B-3 02 300"));
  for (const Fault& f : faults) ADD_FAILURE() << Describe(f);
}

struct BadRow {
  const char* row;
  int channel;
  const char* says;
};

class BadRows : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadRows, AreReportedAtLineAndChannel) {
  const BadRow& c = GetParam();
  const auto faults = Check(Song(c.row));
  std::string all;
  for (const Fault& f : faults) all += Describe(f) + "\n";
  ASSERT_EQ(faults.size(), 1u) << all;
  EXPECT_EQ(faults[0].file, "score.txt");
  EXPECT_EQ(faults[0].line, 3);
  EXPECT_EQ(faults[0].channel, c.channel);
  EXPECT_NE(faults[0].message.find(c.says), std::string::npos) << Describe(faults[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Score, BadRows,
    ::testing::Values(
        BadRow{"00  ... .. ... | C-4 01 000 | ... .. ... | ... .. ...", 2, "period table"},
        BadRow{"00  ... .. ... | ... .. ... | B-0 01 000 | ... .. ...", 3, "period table"},
        BadRow{"00  H-2 01 000 | ... .. ... | ... .. ... | ... .. ...", 1, "not a note"},
        BadRow{"00  C-2 20 000 | ... .. ... | ... .. ... | ... .. ...", 1, "not 01..1F"},
        BadRow{"00  C-2 05 000 | ... .. ... | ... .. ... | ... .. ...", 1, "instrument list"},
        BadRow{"00  ... .. ... | ... .. ... | ... .. 744 | ... .. ...", 3, "tremolo"},
        BadRow{"00  ... .. ... | ... .. ... | ... .. 812 | ... .. ...", 3, "not played"},
        BadRow{"00  ... .. ... | ... .. E12 | ... .. ... | ... .. ...", 2, "E9x, EAx and EBx"},
        BadRow{"00  ... .. ... | ... .. EC3 | ... .. ... | ... .. ...", 2, "E9x, EAx and EBx"},
        BadRow{"00  ... .. F20 | ... .. ... | ... .. ... | ... .. ...", 1, "above 1F"},
        BadRow{"00  ... .. F00 | ... .. ... | ... .. ... | ... .. ...", 1, "256 ticks"},
        BadRow{"00  ... .. C41 | ... .. ... | ... .. ... | ... .. ...", 1, "volume above 40"},
        BadRow{"00  ... .. ... | ... .. ... | ... .. ... | ... .. D40", 4, "below 40"},
        BadRow{"00  ... .. ... | ... .. ... | ... .. ... | ... .. B01", 4, "beyond the last"},
        BadRow{"00  ... .. ... | ... .. ... | A-3 02 047 | ... .. ...", 3, "above B-3"},
        BadRow{"00  ... .. ... | ... .. ... | ... .. ... | C-2 01 903", 4, "past the end"},
        BadRow{"00  ... .. ... | ... .. ... | C-2 01 0G0 | ... .. ...", 3, "hex digits"},
        BadRow{"00  ... .. ... | ... .. ... | C-2 01 | ... .. ...", 3, "NOTE INSTRUMENT EFFECT"},
        BadRow{"00  ... .. ... | ... .. ... | ... .. ...", 0, "4 cells"},
        BadRow{"64  ... .. ... | ... .. ... | ... .. ... | ... .. ...", 0, "00..63"}));

TEST(ScoreChecks, RowsMustRise) {
  const auto faults = Check(
      "pattern a\n"
      "05  ... .. ... | ... .. ... | ... .. ... | ... .. B00\n"
      "05  ... .. ... | ... .. ... | ... .. ... | ... .. ...\n"
      "order a\n");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].line, 3);
  EXPECT_NE(faults[0].message.find("does not follow"), std::string::npos);
}

TEST(ScoreChecks, ArpeggioLooksAtTheChannelsLastNote) {
  // The arpeggio row has no note; the note two rows earlier (G-3 + 7 = D-4) is too high.
  const auto faults = Check(
      "pattern a\n"
      "00  ... .. ... | ... .. ... | G-3 02 000 | ... .. ...\n"
      "02  ... .. ... | ... .. ... | ... .. 007 | ... .. B00\n"
      "order a\n");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].line, 3);
  EXPECT_EQ(faults[0].channel, 3);
}

TEST(ScoreChecks, RowsAfterABreakAreReported) {
  // The loader clears every row after the first break of a pattern.
  const auto faults = Check(
      "pattern a\n"
      "10  ... .. ... | ... .. D00 | ... .. ... | ... .. ...\n"
      "11  ... .. ... | ... .. ... | ... .. ... | C-2 01 ...\n"
      "pattern b\n"
      "00  ... .. ... | ... .. ... | ... .. ... | ... .. B00\n"
      "order a b\n");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].line, 3);
  EXPECT_EQ(faults[0].channel, 4);
  EXPECT_NE(faults[0].message.find("cleared"), std::string::npos);
}

TEST(ScoreChecks, SongMustLoopThroughAPositionJump) {
  const auto faults = Check(
      "pattern a\n"
      "00  C-2 01 000 | ... .. ... | ... .. ... | ... .. ...\n"
      "order a a\n");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].line, 3);
  EXPECT_NE(faults[0].message.find("Bxx"), std::string::npos);
}

TEST(ScoreChecks, OrderNamesOnlyDefinedPatterns) {
  const auto faults = Check(
      Song("00  ... .. ... | ... .. ... | ... .. ... | ... .. ...", "order a\norder missing"));
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].line, 6);
  EXPECT_NE(faults[0].message.find("missing"), std::string::npos);
}

TEST(ScoreChecks, SharpNotesAreNotComments) {
  Faults faults;
  const Score s = ReadScore(Song("00  C#2 .. ... | ... .. ... | ... .. ... | ... .. ...  # x"),
                            "score.txt", faults);
  ASSERT_TRUE(faults.Empty()) << Describe(faults.List()[0]);
  EXPECT_EQ(s.patterns[0].rows[0][0].note, 13);  // C#2: one above C-2
}

struct BadInstrument {
  const char* line;
  const char* says;
};

class BadInstruments : public ::testing::TestWithParam<BadInstrument> {};

TEST_P(BadInstruments, AreReportedAtTheirLine) {
  Faults faults;
  ReadInstruments(std::string("01 kick kick length=600\n") + GetParam().line + "\n",
                  "instruments.txt", faults);
  ASSERT_EQ(faults.List().size(), 1u);
  EXPECT_EQ(faults.List()[0].line, 2);
  EXPECT_NE(faults.List()[0].message.find(GetParam().says), std::string::npos)
      << Describe(faults.List()[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Instruments, BadInstruments,
    ::testing::Values(
        BadInstrument{"02 b tone length=100 loop=8 cycle=4", "fewer than 10 bytes"},
        BadInstrument{"02 b tone length=300 loop=300 cycle=30", "first byte"},
        BadInstrument{"02 b tone length=300 loop=100 cycle=32", "whole number of cycles"},
        BadInstrument{"02 b tone length=300 loop=99 cycle=33", "even"},
        BadInstrument{"02 b tone length=300 loop=96 cycle=32 sub=0.5", "even number of cycles"},
        BadInstrument{"02 b noise length=300 loop=100", "only tones loop"},
        BadInstrument{"02 b tone length=300 volume=65", "outside 0..64"},
        BadInstrument{"02 b tone length=300 wave=sawtooth", "not one of"},
        BadInstrument{"02 b tone length=300 lenght=200", "unknown setting lenght"},
        BadInstrument{"02 b flute length=300", "unknown kind"},
        BadInstrument{"20 b tone length=300", "not 01..1F"},
        BadInstrument{"01 b tone length=300", "defined twice"}));

}  // namespace
}  // namespace qor::music
