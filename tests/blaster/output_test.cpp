#include <gtest/gtest.h>

#include <numeric>

#include "platform/blaster.h"
#include "platform/machine.h"
#include "tests/blaster/rig.h"

namespace qor::platform {
namespace {

constexpr std::uint32_t kBuffer = 0x20000;

std::int64_t SlotAtOrAfter(Time t, Time period) {
  return (t + period - 1) / period;
}

// Writes n distinct bytes (none of them 128) at `at` and returns them.
std::vector<std::uint8_t> PutBlock(Machine& m, std::uint32_t at, std::size_t n, int seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((seed + 3 * i) % 120);
  std::copy(bytes.begin(), bytes.end(), m.mem().Ram() + at);
  return bytes;
}

void SpendUntil(Machine& m, const std::vector<Time>& irqs, std::size_t count) {
  for (int i = 0; i < 100000 && irqs.size() < count; ++i) m.Spend(Micros(10));
}

TEST(BlasterOutput, BlockOfCountPlusOneBytesInterruptsOnceAtItsLastFetch) {
  struct Case {
    BlasterModel model;
    std::uint8_t tc;
    bool high_speed;
    int rate;  // reported, whole hertz
    int lowpass_hz;
  };
  const Case cases[] = {
      {BlasterModel::kSb2, 0xD3, false, 22222, 4800},  // 1,000,000 / 45
      {BlasterModel::kSb2, 0x9C, false, 10000, 4800},
      {BlasterModel::kPro, 0xE9, true, 43478, 3200},  // 1,000,000 / 23, stereo bit off
      {BlasterModel::kSb16, 0x38, false, 5000, 2500},
  };
  for (const Case& c : cases) {
    Machine m(rig::WithCard(c.model));
    rig::Recorder rec;
    rec.period = Blaster::BytePeriod(c.tc);
    m.SetAudioSink(&rec);
    rig::IrqCounter irq(m, 7);
    const std::size_t n = 40;
    auto bytes = PutBlock(m, kBuffer, n, c.tc);
    ASSERT_EQ(rig::ResetDsp(m), 0xAA);
    rig::ProgramChannel1(m, kBuffer, n - 1);
    rig::Dsp(m, {0xD1, 0x40, c.tc});
    if (c.high_speed) {
      rig::Dsp(m, {0x48, n - 1, 0, 0x91});
    } else {
      rig::Dsp(m, {0x14, n - 1, 0});
    }
    const Time start = m.Now();
    const Time period = Blaster::BytePeriod(c.tc);
    const std::int64_t first = SlotAtOrAfter(start, period);
    SpendUntil(m, irq.times, 1);
    m.Spend(Millis(20));
    ASSERT_EQ(irq.times.size(), 1u) << int(c.tc);
    EXPECT_EQ(irq.times[0], (first + static_cast<std::int64_t>(n) - 2) * period);
    EXPECT_TRUE(m.dma().Masked(1));

    m.blaster().FlushAudio();
    EXPECT_EQ(rec.format, (AudioFormat{c.rate, 1, c.lowpass_hz, Blaster::BytePeriod(c.tc)}));
    EXPECT_EQ(rec.first_start, 0) << "the timeline starts at power-on";
    ASSERT_GT(rec.bytes.size(), first + n + 10);
    for (std::int64_t s = 0; s < first; ++s) ASSERT_EQ(rec.bytes[s], 128) << s;
    std::vector<std::uint8_t> played(rec.bytes.begin() + first, rec.bytes.begin() + first + n);
    EXPECT_EQ(played, bytes);
    EXPECT_EQ(rec.bytes[first + n], 128);
    EXPECT_EQ(rec.bytes.back(), 128);
  }
}

TEST(BlasterOutput, TimelineReachesTheSinkEveryStreamIntervalPlayingOrNot) {
  Machine m(rig::WithCard(BlasterModel::kSb2));
  rig::Recorder rec;
  rec.period = Blaster::BytePeriod(0xD3);
  m.SetAudioSink(&rec);
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  PutBlock(m, kBuffer, 100, 9);
  rig::ProgramChannel1(m, kBuffer, 99);
  rig::Dsp(m, {0xD1, 0x40, 0xD3, 0x14, 99, 0});  // about 4.5 ms, then idle
  const int before = rec.chunks;
  m.Spend(100 * Blaster::kStreamInterval);
  EXPECT_GE(rec.chunks - before, 99);
  // Everything up to the last interval has been handed out.
  EXPECT_GE(rec.next_start, m.Now() - Blaster::kStreamInterval);
  EXPECT_LE(rec.next_start, m.Now() + rec.period);
}

TEST(BlasterOutput, ControllerCountShowsTheBytesFetchedSoFar) {
  Machine m(rig::WithCard(BlasterModel::kSb2));
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  rig::ProgramChannel1(m, kBuffer, 999);
  rig::Dsp(m, {0x40, 0xD3, 0x14, 0xE7, 0x03});
  const Time period = Blaster::BytePeriod(0xD3);
  const std::int64_t first = SlotAtOrAfter(m.Now(), period);
  m.Spend(Millis(10));
  m.Out(0x0C, 0);
  std::uint16_t count = m.In(0x03);
  const Time read_at = m.Now();  // the low byte's read synchronises the controller
  count = static_cast<std::uint16_t>(count | (m.In(0x03) << 8));
  // The first byte at once, then one at the start of each slot from the first on.
  const std::int64_t fetched = 1 + (read_at / period - first + 1);
  EXPECT_EQ(count, 999 - fetched);
}

TEST(BlasterOutput, SpeakerOffPlaysSilenceButTakesTheBytes) {
  Machine m(rig::WithCard(BlasterModel::kPro));
  rig::Recorder rec;
  m.SetAudioSink(&rec);
  rig::IrqCounter irq(m, 7);
  PutBlock(m, kBuffer, 10, 1);
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  rig::ProgramChannel1(m, kBuffer, 9);
  rig::Dsp(m, {0x40, 0xD3, 0x14, 9, 0});
  SpendUntil(m, irq.times, 1);
  m.blaster().FlushAudio();
  EXPECT_EQ(irq.times.size(), 1u);
  EXPECT_TRUE(std::all_of(rec.bytes.begin(), rec.bytes.end(), [](auto b) { return b == 128; }));
}

// Two blocks of three bytes in stereo: the second continues the alternation.
std::vector<std::uint8_t> PlayStereoPair(bool from_handler, std::int64_t* first_slot) {
  Machine m(rig::WithCard(BlasterModel::kPro));
  rig::Recorder rec;
  rec.period = Blaster::BytePeriod(0xE9);
  m.SetAudioSink(&rec);
  rig::IrqCounter irq(m, 7);
  const std::uint8_t a[] = {10, 11, 12}, b[] = {20, 21, 22};
  std::copy(std::begin(a), std::end(a), m.mem().Ram() + kBuffer);
  std::copy(std::begin(b), std::end(b), m.mem().Ram() + kBuffer + 0x100);
  auto second = [&m] {
    rig::ProgramChannel1(m, kBuffer + 0x100, 2);
    rig::Dsp(m, {0x48, 2, 0, 0x91});
  };
  if (from_handler) irq.then = second;
  EXPECT_EQ(rig::ResetDsp(m), 0xAA);
  rig::SetStereo(m, true);
  rig::ProgramChannel1(m, kBuffer, 2);
  rig::Dsp(m, {0xD1, 0x40, 0xE9, 0x48, 2, 0, 0x91});
  // The first byte after a reset is a left byte: it takes the first even slot.
  *first_slot = SlotAtOrAfter(m.Now(), Blaster::BytePeriod(0xE9));
  if (*first_slot & 1) ++*first_slot;
  SpendUntil(m, irq.times, 1);
  if (!from_handler) {
    m.Spend(Millis(1));
    second();
  }
  SpendUntil(m, irq.times, 2);
  m.Spend(Millis(1));
  m.blaster().FlushAudio();
  EXPECT_EQ(irq.times.size(), 2u);
  EXPECT_EQ(rec.format, (AudioFormat{21739, 2, 0, Micros(46)}));
  return rec.bytes;
}

// The Pro's output filter, switched by bit 5 of mixer register 0x0E (the later card's
// follows its rate whatever the bit says): the chunks tell the filter they went through,
// and a switch ends the chunk at once, the bytes before it with the old filter.
TEST(BlasterOutput, ChunksTellTheOutputFilterAsTheMixerSetsIt) {
  struct Case {
    BlasterModel model;
    int before, after;  // the lowpass reported before and after the filter bit is set
  };
  for (Case c : {Case{BlasterModel::kPro, 3200, 0}, Case{BlasterModel::kSb16, 5000, 5000}}) {
    SCOPED_TRACE(static_cast<int>(c.model));
    Machine m(rig::WithCard(c.model));
    struct Chunks : AudioSink {
      void OnAudio(Time start, AudioFormat f, std::span<const std::uint8_t> s) override {
        if (!seen.empty() && seen.back().first.lowpass_hz == f.lowpass_hz) return;
        seen.push_back({f, start + period * static_cast<Time>(s.size())});
      }
      std::vector<std::pair<AudioFormat, Time>> seen;  // each filter's first chunk, and its end
      Time period = Blaster::BytePeriod(0x9C);
    } chunks;
    m.SetAudioSink(&chunks);
    PutBlock(m, kBuffer, 2000, 1);
    ASSERT_EQ(rig::ResetDsp(m), 0xAA);
    rig::ProgramChannel1(m, kBuffer, 1999);
    rig::Dsp(m, {0xD1, 0x40, 0x9C, 0x14, 0xCF, 0x07});  // 10000 Hz mono
    m.Spend(Millis(15));
    const Time switched = m.Now();
    m.Out(0x224, 0x0E);
    m.Out(0x225, 0x20);
    m.Spend(Millis(30));
    m.blaster().FlushAudio();
    ASSERT_FALSE(chunks.seen.empty());
    EXPECT_EQ(chunks.seen.front().first, (AudioFormat{10000, 1, c.before, Micros(100)}));
    EXPECT_EQ(chunks.seen.back().first, (AudioFormat{10000, 1, c.after, Micros(100)}));
    if (c.before != c.after) {
      ASSERT_EQ(chunks.seen.size(), 2u);
      // The chunk that ended at the switch: its last byte was fetched by then.
      EXPECT_LE(chunks.seen.front().second, switched + 2 * chunks.period);
      EXPECT_GT(chunks.seen.front().second, switched - Millis(5));
    }
  }
}

TEST(BlasterOutput, StereoAlternationCarriesAcrossAnOddBlock) {
  std::int64_t first = 0;
  auto bytes = PlayStereoPair(true, &first);
  // Started at once by the handler: frames (10, 11), (12, 20), (21, 22), left first.
  std::vector<std::uint8_t> played(bytes.begin() + first, bytes.begin() + first + 8);
  EXPECT_EQ(played, (std::vector<std::uint8_t>{10, 11, 12, 20, 21, 22, 128, 128}));
}

TEST(BlasterOutput, AfterAPauseABlockStartingOnARightByteStartsMidFrame) {
  std::int64_t first = 0;
  auto bytes = PlayStereoPair(false, &first);
  std::vector<std::uint8_t> head(bytes.begin() + first, bytes.begin() + first + 4);
  EXPECT_EQ(head, (std::vector<std::uint8_t>{10, 11, 12, 128}));
  // The second block: 20 in a right slot, then 21, 22 as the next frame.
  auto it = std::find(bytes.begin() + first + 4, bytes.end(), 20);
  ASSERT_NE(it, bytes.end());
  std::int64_t at = it - bytes.begin();
  EXPECT_EQ(at % 2, 1);
  EXPECT_EQ(bytes[at - 1], 128);
  EXPECT_EQ(bytes[at + 1], 21);
  EXPECT_EQ(bytes[at + 2], 22);
  EXPECT_GT(at - (first + 3), 40) << "about 1 ms of silence between";
}

TEST(BlasterOutput, DspWaitsForItsChannelAndGoesOnWhenItIsProgrammed) {
  Machine m(rig::WithCard(BlasterModel::kSb2));
  rig::Recorder rec;
  m.SetAudioSink(&rec);
  rig::IrqCounter irq(m, 7);
  auto bytes = PutBlock(m, kBuffer, 6, 5);
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  rig::ProgramChannel1(m, kBuffer, 2);  // three bytes of the six the DSP wants
  rig::Dsp(m, {0xD1, 0x40, 0xD3, 0x14, 5, 0});
  m.Spend(Millis(5));
  EXPECT_TRUE(irq.times.empty());
  EXPECT_TRUE(m.blaster().Playing());
  rig::ProgramChannel1(m, kBuffer + 3, 2);
  SpendUntil(m, irq.times, 1);
  m.blaster().FlushAudio();
  ASSERT_EQ(irq.times.size(), 1u);
  std::vector<std::uint8_t> played;
  for (auto b : rec.bytes) {
    if (b != 128) played.push_back(b);
  }
  EXPECT_EQ(played, bytes);
}

TEST(BlasterOutput, ResetStopsTheBlockWithoutInterrupt) {
  Machine m(rig::WithCard(BlasterModel::kPro));
  rig::IrqCounter irq(m, 7);
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  rig::ProgramChannel1(m, kBuffer, 999);
  rig::Dsp(m, {0x40, 0xD3, 0x48, 0xE7, 0x03, 0x91});
  m.Spend(Millis(1));
  EXPECT_EQ(m.In(0x22C) & 0x80, 0x80) << "no commands during a high-speed block";
  ASSERT_EQ(rig::ResetDsp(m), 0xAA);
  m.Spend(Millis(100));
  EXPECT_FALSE(m.blaster().Playing());
  EXPECT_TRUE(irq.times.empty());
}

}  // namespace
}  // namespace qor::platform
