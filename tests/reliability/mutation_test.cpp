// The structure-aware mutations of fuzz_archive and fuzz_frames, with a small byte
// mutation in place of the fuzzer's: taking an input apart and putting it together again
// loses nothing, and a mutated piece comes back inside a directory, or a frame chain,
// that still holds together.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/archive/archive_case.h"
#include "fuzz/archive/archive_mutator.h"
#include "fuzz/frames/frames_mutator.h"
#include "testkit/fixtures.h"

namespace qor::reliability {
namespace {

namespace fs = std::filesystem;
namespace af = archive_format;
using Bytes = std::vector<std::uint8_t>;

Bytes Seed(const char* target, const char* file) {
  const char* src = std::getenv("QOR_SOURCE_DIR");
  return testkit::ReadFileBytes(fs::path(src ? src : ".") / "fuzz" / target / "corpus" / file);
}

// Flips a bit, adds a byte or takes the last one away.
fuzz::ByteMutator SmallMutation(unsigned seed) {
  auto rng = std::make_shared<std::minstd_rand>(seed);
  return [rng](std::uint8_t* d, std::size_t n, std::size_t max) -> std::size_t {
    switch ((*rng)() % 3) {
      case 0:
        if (n > 0) d[(*rng)() % n] ^= static_cast<std::uint8_t>(1u << ((*rng)() % 8));
        return n;
      case 1:
        if (n < max) d[n++] = static_cast<std::uint8_t>((*rng)());
        return n;
      default:
        return n > 1 ? n - 1 : n;
    }
  };
}

TEST(ArchiveMutation, AMutatedEntryKeepsItsDirectoryAndCheckValueInStep) {
  for (const char* file : {"good.arc", "asset-archive.arc"}) {
    SCOPED_TRACE(file);
    const Bytes seed = Seed("archive", file);
    ASSERT_FALSE(seed.empty());
    const auto before = fuzz::ArchiveImage::Parse(seed);
    ASSERT_TRUE(before);
    EXPECT_EQ(fuzz::ArchiveImage(*before).Bytes(), seed);  // laid out as the packer does
    for (unsigned s = 0; s < 40; ++s) {
      fuzz::ArchiveImage image = *before;
      fuzz::Dice dice(s);
      const std::size_t i = s % image.entries.size();
      image.MutateStored(i, dice, SmallMutation(s));
      const Bytes out = image.Bytes();
      const auto after = fuzz::ArchiveImage::Parse(out);
      ASSERT_TRUE(after);
      ASSERT_EQ(after->entries.size(), before->entries.size());
      for (std::size_t k = 0; k < after->entries.size(); ++k) {
        const auto& e = after->entries[k];
        ASSERT_TRUE(after->stored[k]) << "entry " << k << " left the file";
        EXPECT_EQ(e.Check, af::CheckValue(*after->stored[k])) << "entry " << k;
        EXPECT_EQ(e.Compressed(), before->entries[k].Compressed()) << "entry " << k;
        if (k != i) {
          EXPECT_EQ(*after->stored[k], *before->stored[k]) << "entry " << k;
        }
      }
      // Every entry but the mutated one loads as before; that one gets past its check.
      const fuzz::ArchiveOutcome o = fuzz::RunArchiveCase(out.data(), out.size());
      EXPECT_EQ(o.fault, "");
      EXPECT_LE(o.failed_loads, 1);
    }
  }
}

TEST(ArchiveMutation, StaysWithinTheLengthAsked) {
  const Bytes seed = Seed("archive", "asset-archive.arc");
  ASSERT_FALSE(seed.empty());
  for (unsigned s = 0; s < 40; ++s) {
    Bytes b = seed;
    const std::size_t max = seed.size() + 16;
    b.resize(max);
    const std::size_t n = fuzz::MutateArchive(b.data(), seed.size(), max, s, SmallMutation(s));
    EXPECT_LE(n, max);
  }
}

TEST(FrameMutation, FramesComeApartAndTogetherAndRunsKeepTheirWords) {
  for (const char* file : {"good.frm", "no-end-mark.frm", "asset-stream.frm"}) {
    SCOPED_TRACE(file);
    const Bytes seed = Seed("frames", file);
    ASSERT_FALSE(seed.empty());
    const auto image = fuzz::FrameImage::Parse(seed);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Bytes(), seed);
    int parsed = 0;
    for (unsigned s = 0; s < 60; ++s) {
      fuzz::FrameImage m = *image;
      fuzz::Dice dice(s);
      m.Mutate(dice, SmallMutation(s));
      for (const auto& f : m.frames) {
        for (const auto& r : f.runs) {
          EXPECT_EQ(r.words.size(), (r.control & 1) ? 2u * (r.control >> 1) : 0u);
        }
      }
      // A run count that lies can leave no complete frame to take apart (0xFFFF is the
      // end mark); whatever does come apart goes together byte for byte.
      const Bytes out = m.Bytes();
      const auto again = fuzz::FrameImage::Parse(out);
      if (!again) continue;
      ++parsed;
      EXPECT_EQ(again->Bytes(), out);
    }
    EXPECT_GE(parsed, 50);
  }
}

}  // namespace
}  // namespace qor::reliability
