// The "/DIR" listing: its exact lines, and the program drawing them when asked.
#include "archive/listing.h"

#include <gtest/gtest.h>

#include "archive_rig.h"

namespace qor {
namespace {

using testing::ArchiveRig;
using testing::Bytes;
namespace af = archive_format;

af::ArchiveEntry Entry(const char* name8, std::uint16_t original, std::uint32_t offset,
                       std::uint16_t stored, std::uint16_t check) {
  af::ArchiveEntry e;
  std::copy(name8, name8 + 8, e.Name.begin());
  e.OriginalSize = original;
  e.Offset = offset;
  e.StoredSize = stored;
  e.Check = check;
  return e;
}

std::vector<std::string> Texts(const std::vector<listing::Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

const std::string kSingle(47, '\xC4');
const std::string kDouble(47, '\xCD');

TEST(Listing, ExactLinesForASmallArchive) {
  const std::vector<af::ArchiveEntry> entries = {
      Entry("QORROT0 ", 64000, 199, 31650, 25126), Entry("TORVA   ", 64000, 176359, 6662, 28629),
      Entry("FONT    ", 54000, 183021, 3625, 40772),  // ratios below .1 keep four digits
      Entry("TINY    ", 64000, 186646, 500, 7), Entry("MODULE  ", 54602, 221436, 54602, 37218)};
  const std::vector<std::string> want = {
      "\xD5" + std::string(45, '\xCD') + "\xB8",
      "\xB3       TORVA Overlay Disksystem V0.1\xE1        \xB3",
      "\xD4" + std::string(45, '\xCD') + "\xBE",
      std::string(31, ' ') + std::string(listing::kCredit),
      "",
      "Name:    Packed  Original  Ratio  Off:    Crc:",
      kSingle,
      "QORROT0   31650   64000    .4945     199  25126",
      "TORVA      6662   64000    .1041  176359  28629",
      "FONT       3625   54000    .0671  183021  40772",
      "TINY        500   64000    .0078  186646      7",
      "MODULE    -----   54602    -----  221436  37218",
      kSingle,
      "          97039  300602    .3228",
      kDouble,
  };
  const auto lines = listing::DirectoryListing(entries);
  EXPECT_EQ(Texts(lines), want);
  EXPECT_EQ(listing::kCredit.size(), 15u);
  for (std::size_t i : {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 14})
    EXPECT_EQ(lines[i].text.size(), 47u) << i;
  EXPECT_EQ(lines[13].text.size(), 32u);
}

TEST(Listing, EmptyArchiveTotalsShowRatioZero) {
  const auto lines = listing::DirectoryListing({});
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8].text, std::string(8, ' ') + "      0       0    .0000");
}

TEST(PrintDirectory, ListsAndEndsOnlyForTheDirSwitch) {
  const std::vector<pack::ResourceInput> inputs = {{"PAL", Bytes(768, 3), true, {}},
                                                   {"MODULE", Bytes(100, 1), false, {}}};
  const Bytes file = pack::BuildProgramFile(inputs);
  struct Case {
    std::vector<std::string> params;
    bool lists;
  };
  const Case cases[] = {{{"/DIR"}, true}, {{"/dir"}, true},   {{"/FVGA", "/Dir"}, true},
                        {{}, false},      {{"/DIRX"}, false}, {{"DIR", "/DI"}, false}};
  const auto want = listing::DirectoryListing(pack::ReadDirectory(file));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.empty() ? "no parameters" : c.params.back());
    ArchiveRig rig(file, c.params);
    const auto exit = rig.Open();
    if (!c.lists) {
      EXPECT_EQ(exit, std::nullopt);
      continue;
    }
    EXPECT_EQ(exit, 0);
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(rig.Row(static_cast<int>(i) + 1, 47),
                want[i].text + std::string(47 - want[i].text.size(), ' '))
          << "row " << i + 1;
    }
    EXPECT_EQ(rig.Attr(1, 1), 0x1F);    // white on blue
    EXPECT_EQ(rig.Attr(4, 40), 0x07);   // credit: light grey on black
    EXPECT_EQ(rig.Attr(6, 1), 0x0F);    // header: white on black
    EXPECT_EQ(rig.Attr(8, 1), 0x07);    // entries
    EXPECT_EQ(rig.Attr(11, 12), 0x0F);  // totals
  }
}

}  // namespace
}  // namespace qor
