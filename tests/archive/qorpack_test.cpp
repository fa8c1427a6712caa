// The `qorpack` command line on files a careless user or an attacker hands it: entry
// names that are paths or terminal controls, targets that cannot be written, sources and
// archives that never end, offsets that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "testkit/fixtures.h"
#include "testkit/host_faults.h"
#include "tools/qorpack/archive_file.h"
#include "tools/qorpack/commands.h"
#include "tools/qorpack/manifest.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
namespace af = archive_format;
using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  int code;
  std::string out, err;
};

Outcome Qorpack(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = pack::RunQorpack(args, out, err);
  return {code, out.str(), err.str()};
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A program file whose entries carry the given 8 raw name bytes each (blank padded); the
// name is not part of the check value, so the entries still load. Entry i holds 40 bytes
// of value i + 1 unless `data` says otherwise.
Bytes WithRawNames(const std::vector<std::string>& names, std::vector<Bytes> data = {}) {
  std::vector<pack::ResourceInput> in;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Bytes d = i < data.size() ? data[i] : Bytes(40, static_cast<std::uint8_t>(i + 1));
    in.push_back({"N" + std::to_string(i), std::move(d), true, {}});
  }
  Bytes file = pack::BuildProgramFile(in);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string n = names[i];
    n.resize(af::kNameLength, ' ');
    std::copy(n.begin(), n.end(), file.begin() + af::kBaseOffset + 1 + af::kEntrySize * i);
  }
  return file;
}

fs::path Written(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  pack::WriteFileBytes(dir / name, bytes);
  return dir / name;
}

std::set<std::string> FilesUnder(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out.insert(fs::relative(e.path(), dir).string() + (e.is_regular_file() ? "" : " (not a file)"));
  }
  return out;
}

TEST(QorpackExtract, EntryNamesNeverLeaveTheFolder) {
  struct Case {
    std::string raw;      // the name bytes in the archive
    std::string written;  // the file extract writes in DIR
    bool told;            // a rename is reported
  };
  const std::vector<Case> cases = {
      {"../ESC1", "___ESC1.bin", true},
      {"/tmp/Q~7", "_tmp_Q~7.bin", true},  // an absolute path, never /tmp/Q~7.bin
      {"..", "__.bin", true},
      {"C:\\X", "C__X.bin", true},
      {std::string("A\x1B]0;X\x07", 7), "A__0_X_.bin", true},
      {std::string("B\0C", 3), "B_C.bin", true},
      {"", "_.bin", true},  // eight blanks
      {"dup", "dup.bin", false},
      {"DUP", "DUP~9.bin", true},  // the same file where case is not told apart
      {"FONT", "FONT.bin", false},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.raw);
  testkit::TempDir tmp;
  const fs::path archive = Written(tmp.path(), "in.exe", WithRawNames(names));
  const fs::path dir = tmp.path() / "out";

  const Outcome r = Qorpack({"extract", archive.string(), dir.string()});
  const bool escaped = fs::exists("/tmp/Q~7.bin");
  if (escaped) fs::remove("/tmp/Q~7.bin");
  EXPECT_FALSE(escaped) << "an absolute entry name was written outside DIR";
  EXPECT_EQ(r.code, 0) << r.err;
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(tmp.path())) beside.insert(e.path().filename());
  EXPECT_EQ(beside, (std::set<std::string>{"in.exe", "out"}));
  std::set<std::string> want;
  for (const Case& c : cases) want.insert(c.written);
  EXPECT_EQ(FilesUnder(dir), want);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.written);
    EXPECT_EQ(testkit::ReadFileBytes(dir / c.written), Bytes(40, static_cast<std::uint8_t>(i + 1)));
    const std::string note = "entry " + std::to_string(i + 1) + " '";
    EXPECT_EQ(Has(r.err, note), c.told) << r.err;
    if (c.told) {
      EXPECT_TRUE(Has(r.err, "is written as " + c.written)) << r.err;
    }
  }
  EXPECT_TRUE(Has(r.err, "entry 1 '../ESC1' is written as ___ESC1.bin")) << r.err;
  EXPECT_TRUE(Has(r.err, "entry 5 'A\\x1B]0;X\\x07' is written as A__0_X_.bin")) << r.err;
}

// A link standing in DIR, a file the disk will not take whole, a file the user may not
// replace, and an entry that does not load: each is told with its entry and why, nothing
// is written through the link nor left cut short, the rest is still written, and the run
// ends with exit code 1.
TEST(QorpackExtract, EntriesThatCannotBeWrittenOrLoadedFailTheRun) {
  enum class Obstacle { kNone, kLink, kSizeLimit, kReadOnly };
  struct Case {
    const char* what;
    bool damaged;  // A's check value no longer matches
    Obstacle obstacle;
    const char* told;
  };
  const Case cases[] = {
      {"a link in the folder", false, Obstacle::kLink,
       "it is a symbolic link, and links are not followed"},
      {"a full disk", false, Obstacle::kSizeLimit, "the file is larger than the host allows"},
      {"no permission", false, Obstacle::kReadOnly, "permission denied"},
      {"a damaged entry", true, Obstacle::kNone, "check value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir tmp;
    fs::permissions(tmp.path(), fs::perms::all);
    Bytes file = WithRawNames({"A", "B"}, {Bytes(4000, 1), Bytes(40, 2)});
    if (c.damaged) file[af::kBaseOffset + 1 + 16] ^= 1;
    const fs::path archive = Written(tmp.path(), "in.exe", file);
    const fs::path dir = tmp.path() / "out", elsewhere = tmp.path() / "elsewhere";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::all);
    Written(tmp.path(), "elsewhere", Bytes(3, 9));
    if (c.obstacle == Obstacle::kLink) fs::create_symlink(elsewhere, dir / "A.bin");
    if (c.obstacle == Obstacle::kReadOnly) {
      Written(dir, "A.bin", Bytes(3, 9));
      fs::permissions(dir / "A.bin", fs::perms::owner_read | fs::perms::others_read);
    }
    Outcome r;
    if (c.obstacle == Obstacle::kReadOnly) {
      // As a user who may write the folder but not the file standing there.
      const int said = testkit::AsUnprivileged([&] {
        const Outcome u = Qorpack({"extract", archive.string(), dir.string()});
        return (u.code == 1 ? 0 : 1) | (Has(u.err, "entry 1 'A': ") ? 0 : 2) |
               (Has(u.err, c.told) ? 0 : 4) | (Has(u.err, "1 of 2 entries") ? 0 : 8);
      });
      EXPECT_EQ(said, 0);
    } else {
      std::optional<testkit::FileSizeLimit> full;
      if (c.obstacle == Obstacle::kSizeLimit) full.emplace(1000);
      r = Qorpack({"extract", archive.string(), dir.string()});
      full.reset();
      EXPECT_EQ(r.code, 1);
      EXPECT_TRUE(Has(r.err, "entry 1 'A': ")) << r.err;
      EXPECT_TRUE(Has(r.err, c.told)) << r.err;
      EXPECT_TRUE(Has(r.err, "1 of 2 entries not extracted")) << r.err;
    }
    EXPECT_EQ(testkit::ReadFileBytes(dir / "B.bin"), Bytes(40, 2));
    EXPECT_EQ(testkit::ReadFileBytes(elsewhere), Bytes(3, 9));
    if (c.obstacle == Obstacle::kLink) {
      EXPECT_TRUE(fs::is_symlink(dir / "A.bin"));
    } else if (c.obstacle == Obstacle::kReadOnly) {
      EXPECT_EQ(testkit::ReadFileBytes(dir / "A.bin"), Bytes(3, 9));
    } else {
      EXPECT_FALSE(fs::exists(dir / "A.bin"));
    }
    // Nothing else stands in the folder: no temporary, no part of A.
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string());
    files.erase("A.bin");
    files.erase("B.bin");
    EXPECT_TRUE(files.empty()) << *files.begin();
  }
}

// Names are bytes of the file: on a terminal they show escaped, so a crafted archive
// cannot retitle or reprogram it; --cp437 gives the bytes as the program draws them.
TEST(QorpackList, NamesShowEscapedUnlessRawBytesAreAsked) {
  const std::string evil("\x1B]0;X\x07\x9B", 7);
  testkit::TempDir tmp;
  const fs::path archive =
      Written(tmp.path(), "in.exe", WithRawNames({evil, "ZEROS"}, {Bytes(40, 1), Bytes(60000, 0)}));
  auto printable = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  };
  const std::string shown = "\\x1B]0;X\\x07\\x9B";
  const Outcome list = Qorpack({"list", archive.string()});
  EXPECT_EQ(list.code, 0) << list.err;
  const auto at = list.out.find("\n" + shown + " ");
  ASSERT_NE(at, std::string::npos) << list.out;
  const std::string shown_line = list.out.substr(at + 1, list.out.find('\n', at + 1) - at - 1);
  EXPECT_TRUE(printable(shown_line)) << shown_line;
  const Outcome verify = Qorpack({"verify", archive.string()});
  EXPECT_EQ(verify.code, 0);
  EXPECT_EQ(verify.out, shown + ": ok, 40 bytes\nZEROS: ok, 60000 bytes\n");

  const Outcome raw = Qorpack({"list", archive.string(), "--cp437"});
  EXPECT_EQ(raw.code, 0);
  EXPECT_TRUE(Has(raw.out, "\n" + evil + " ")) << raw.out;
  // The packed zeros: a ratio below .1 keeps its four digits and the line its width.
  std::istringstream lines(raw.out);
  int entry_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("ZEROS") && !line.starts_with(evil)) continue;
    ++entry_lines;
    EXPECT_EQ(line.size(), 47u) << line;
    if (line.starts_with("ZEROS")) {
      EXPECT_TRUE(std::regex_search(line, std::regex("  60000    \\.0[0-9]{3}  "))) << line;
    }
  }
  EXPECT_EQ(entry_lines, 2);
}

TEST(QorpackBuild, RefusesNamesAndSourcesAnArchiveCannotHold) {
  struct Case {
    const char* what;
    std::string manifest;
    const char* told;  // part of the message; nullptr: builds
  };
  const std::vector<Case> cases = {
      {"a good name", "GOOD s.bin stored\n", nullptr},
      {"a separator", "A/B s.bin stored\n", "'A/B'"},
      {"a backslash", "A\\B s.bin stored\n", "'A\\\\B'"},
      {"dots", ".. s.bin stored\n", "'..'"},
      {"a NUL byte", std::string("A\0B s.bin stored\n", 17), "'A\\x00B'"},
      {"the same name in another case", "dup s.bin stored\nDUP s.bin stored\n",
       "line 2: resource name 'DUP' is given on line 1 already"},
      {"a device", "Z /dev/zero stored\n", "cannot open /dev/zero: not a regular file"},
      {"a source over 65535 bytes", "BIG big.bin compressed\n", "big.bin holds more than 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir tmp;
    Written(tmp.path(), "s.bin", Bytes(100, 7));
    Written(tmp.path(), "big.bin", Bytes(65536, 7));
    const fs::path manifest = tmp.path() / "m.txt";
    std::ofstream(manifest, std::ios::binary) << c.manifest;
    const fs::path out = tmp.path() / "out.exe";
    const Outcome r = Qorpack({"build", manifest.string(), "-o", out.string()});
    if (!c.told) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(fs::exists(out));
      continue;
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, c.told)) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Each entry is named as it is packed, with its stored size once done, then the file; a
// fault in the middle of an entry comes on a line of its own.
TEST(QorpackBuild, NamesEachEntryAsItPacksIt) {
  testkit::TempDir tmp;
  Written(tmp.path(), "zeros.bin", Bytes(5000, 0));
  Written(tmp.path(), "noise.bin", {3, 1, 4, 1, 5});
  const fs::path manifest = tmp.path() / "m.txt";
  const fs::path out = tmp.path() / "out.exe";
  std::ofstream(manifest) << "zeros zeros.bin compressed\nNOISE noise.bin compressed\n"
                             "RAW noise.bin stored\n";
  const Outcome r = Qorpack({"build", manifest.string(), "-o", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto entries = pack::ReadDirectory(pack::FileBytes(out));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(r.err, "qorpack: ZEROS    5000 bytes ... compressed to " +
                       std::to_string(entries[0].StoredSize) +
                       " bytes\n"
                       "qorpack: NOISE    5 bytes ... stored, 5 bytes\n"
                       "qorpack: RAW      5 bytes ... stored, 5 bytes\n"
                       "qorpack: wrote " +
                       out.string() + " (" + std::to_string(fs::file_size(out)) +
                       " bytes, 3 entries)\n");

  // A declared size needs a compressed entry smaller than it: found once the entry is packed.
  std::ofstream(manifest) << "NOISE noise.bin compressed 9\n";
  const Outcome bad = Qorpack({"build", manifest.string(), "-o", out.string()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "qorpack: NOISE    5 bytes ... \n"
            "qorpack: NOISE: a declared size needs a compressed entry smaller than it\n");
}

// Offsets that are no number or do not fit 32 bits are refused, not wrapped; a device or a
// FIFO is refused at once, without waiting for it (a FIFO held `list` for good).
TEST(QorpackCommandLine, OffsetsAreCheckedAndReadsStopWhereTheFormatDoes) {
  testkit::TempDir tmp;
  const fs::path archive = Written(tmp.path(), "in.exe", WithRawNames({"A"}));
  const Outcome plain = Qorpack({"list", archive.string()});
  ASSERT_EQ(plain.code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* told;  // part of stderr
  };
  const std::string a = archive.string(), out = (tmp.path() / "x").string();
  const fs::path fifo = tmp.path() / "pipe";
  testkit::FifoWatch watch(fifo);
  const std::vector<Case> cases = {
      {{"list", a, "--base", "abc"}, 2, "--base takes the archive's file offset, 0 to 4294967295"},
      {{"list", a, "--base", "4294998406"}, 2, "not '4294998406'"},
      {{"list", a, "--base", "-1"}, 2, "not '-1'"},
      {{"list", a, "--base", "31110x"}, 2, "not '31110x'"},
      {{"list", a, "--base"}, 2, "--base takes"},
      {{"list", a, "--base", "0x7986"}, 0, ""},
      {{"list", a, "--base", "31111"}, 1, "entry count"},
      {{"list", "/dev/zero"}, 1, "cannot open /dev/zero: not a regular file"},
      {{"verify", "/dev/zero"}, 1, "not a regular file"},
      {{"extract", "/dev/zero", out}, 1, "not a regular file"},
      {{"list", fifo.string()}, 1, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const Outcome r = Qorpack(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_TRUE(Has(r.err, c.told)) << r.err;
  }
  EXPECT_EQ(Qorpack({"list", a, "--base", "0x7986"}).out, plain.out);
  EXPECT_FALSE(watch.ReaderSeen());
}

}  // namespace
}  // namespace qor
