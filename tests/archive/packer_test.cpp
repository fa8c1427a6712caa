// The packer's host side: manifest, archive layout, executable part and verification.
#include <gtest/gtest.h>

#include <random>

#include "tools/qorpack/archive_file.h"
#include "tools/qorpack/manifest.h"

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace af = archive_format;

Bytes Random(std::size_t n) {
  std::mt19937 rng(3);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

TEST(Manifest, ReadsEntriesAndRejectsBadLinesWithTheirNumber) {
  const auto lines = pack::ParseManifest(
      "# title\n\nTORVA  t.bin compressed 64000\n  MODULE m.bin stored\n", "/res");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "TORVA");
  EXPECT_EQ(lines[0].source, std::filesystem::path("/res/t.bin"));
  EXPECT_TRUE(lines[0].compress);
  EXPECT_EQ(lines[0].declared_size, 64000);
  EXPECT_FALSE(lines[1].compress);
  EXPECT_EQ(lines[1].declared_size, std::nullopt);

  for (const char* bad :
       {"A a.bin\n", "A a.bin packed\n", "A a.bin stored 70000\n", "A a.bin stored 12x\n",
        "TOOLONGNAME a.bin stored\n", "A a.bin stored 1 2\n"}) {
    SCOPED_TRACE(bad);
    try {
      pack::ParseManifest(std::string("# ok\n") + bad, ".");
      ADD_FAILURE() << "accepted";
    } catch (const pack::PackError& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }
}

TEST(BuildArchive, LaysOutDirectoryAndDataAsTheProgramReadsThem) {
  const std::vector<pack::ResourceInput> in = {
      {"pal", Bytes(768, 7), true, {}},
      {"NOISE", Random(1000), true, {}},  // would grow: stored as it is
      {"TORVA", Bytes(38720, 0), true, 64000},
      {"MODULE", Bytes(300, 1), false, {}}};
  const Bytes a = pack::BuildArchive(in);
  ASSERT_EQ(a[0], 4);
  std::uint32_t expect_offset = 1 + 4 * af::kEntrySize;
  const char* names[] = {"PAL     ", "NOISE   ", "TORVA   ", "MODULE  "};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const auto e = af::ParseEntry(std::span(a).subspan(1 + af::kEntrySize * i, af::kEntrySize));
    EXPECT_EQ(e.NameView(), names[i]);
    EXPECT_EQ(e.Offset, expect_offset);
    const auto stored = std::span(a).subspan(e.Offset, e.StoredSize);
    EXPECT_EQ(e.Check, af::CheckValue(stored));
    expect_offset += e.StoredSize;
  }
  EXPECT_EQ(expect_offset, a.size());
  const auto dir = pack::ReadDirectory(a, 0);
  EXPECT_TRUE(dir[0].Compressed());
  EXPECT_FALSE(dir[1].Compressed());
  EXPECT_EQ(dir[1].StoredSize, 1000);
  EXPECT_EQ(dir[2].OriginalSize, 64000);
  EXPECT_EQ(pack::LoadEntry(a, dir[2], 0), in[2].data);
  EXPECT_EQ(pack::LoadEntry(a, dir[1], 0), in[1].data);
}

TEST(BuildArchive, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    std::vector<pack::ResourceInput> in;
  };
  std::vector<pack::ResourceInput> thirteen;
  for (int i = 0; i < 13; ++i) thirteen.push_back({"R" + std::to_string(i), {1}, false, {}});
  const Case cases[] = {
      {"13 entries", thirteen},
      {"more than 65535 bytes", {{"BIG", Bytes(65536, 0), true, {}}}},
      {"name of 9 characters", {{"ABCDEFGHI", {1}, false, {}}}},
      {"blank in the name", {{"A B", {1}, false, {}}}},
      {"declared size that packing cannot reach", {{"N", Random(500), true, 520}}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(pack::BuildArchive(c.in), pack::PackError) << c.what;
  }
}

TEST(ExecutablePart, IsAnMzImageOfTheBaseOffsetsLength) {
  const Bytes x = pack::ExecutablePart();
  ASSERT_EQ(x.size(), af::kBaseOffset);
  EXPECT_EQ(x[0], 'M');
  EXPECT_EQ(x[1], 'Z');
  const unsigned last = af::Get16(x, 2), pages = af::Get16(x, 4);
  EXPECT_EQ((pages - 1) * 512 + last, af::kBaseOffset);
}

TEST(VerifyEntries, NamesEveryFault) {
  const std::vector<pack::ResourceInput> in = {{"A", Bytes(2000, 5), true, {}},
                                               {"B", Bytes(100, 6), false, {}}};
  const Bytes good = pack::BuildProgramFile(in);
  const auto dir = pack::ReadDirectory(good);
  const std::size_t a_at = af::kBaseOffset + dir[0].Offset;
  const std::size_t a_check = af::kBaseOffset + 1 + 16;
  auto repair = [&](Bytes& f) {
    const std::uint16_t c = af::CheckValue(std::span(f).subspan(a_at, dir[0].StoredSize));
    f[a_check] = static_cast<std::uint8_t>(c);
    f[a_check + 1] = static_cast<std::uint8_t>(c >> 8);
  };
  Bytes bad_check = good;
  bad_check[a_at + 9] ^= 1;
  Bytes bad_header = good;  // our header declares another length
  bad_header[a_at + 4] ^= 1;
  repair(bad_header);
  Bytes short_stream = good;  // the end code comes early: bytes are left over
  short_stream[a_at + 8] = 0;
  short_stream[a_at + 9] = 0;
  short_stream[a_at + 10] = 0xFF;
  repair(short_stream);
  struct Case {
    const char* what;
    const Bytes& file;
    const char* fault;  // part of A's message, or nothing
  };
  const Case cases[] = {{"good", good, nullptr},
                        {"check", bad_check, "check value"},
                        {"header", bad_header, "header says"},
                        {"early end", short_stream, "stream ends"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = pack::VerifyEntries(c.file);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "A");
    EXPECT_FALSE(r[1].fault);
    if (!c.fault) {
      EXPECT_FALSE(r[0].fault) << *r[0].fault;
      EXPECT_EQ(r[0].decoded, 2000u);
    } else {
      ASSERT_TRUE(r[0].fault);
      EXPECT_NE(r[0].fault->find(c.fault), std::string::npos) << *r[0].fault;
    }
  }
}

}  // namespace
}  // namespace qor
