#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"
#include "testkit/host_faults.h"

namespace qor::platform {
namespace {

namespace fs = std::filesystem;

void HostFile(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

std::string HostContent(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The DOS folder is a subfolder of the test's own, so that names which try to leave it
// find files that belong to this test alone.
class DosFiles : public ::testing::Test {
 protected:
  DosFiles() : dir_(root_.path() / "DOS"), m_(Config(dir_)) {}
  static MachineConfig Config(const fs::path& dir) {
    fs::create_directory(dir);
    MachineConfig c;
    c.dos_dir = dir;
    return c;
  }
  Dos& dos() { return m_.dos(); }
  const fs::path& dir() const { return dir_; }

  testkit::TempDir root_;
  fs::path dir_;
  Machine m_;
};

constexpr FarPtr kBuf{0x2000, 0xFFFE};  // offsets wrap inside the segment

TEST_F(DosFiles, NamesThatLeaveTheFolderOrBreakTheRulesAreRefused) {
  HostFile(dir() / "!QOR.CFG", "x");
  fs::create_directory(dir() / "SUB");
  HostFile(dir() / "SUB" / "IN.TXT", "x");
  HostFile(dir().parent_path() / "OUTSIDE.TXT", "x");
  struct Case {
    const char* name;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"..", dos_error::kPathNotFound},
      {"..\\OUTSIDE.TXT", dos_error::kPathNotFound},
      {"../OUTSIDE.TXT", dos_error::kPathNotFound},
      {"SUB\\IN.TXT", dos_error::kPathNotFound},
      {"C:!QOR.CFG", dos_error::kPathNotFound},
      {"\\!QOR.CFG", dos_error::kPathNotFound},
      {"*.CFG", dos_error::kFileNotFound},
      {"!QOR.C?G", dos_error::kFileNotFound},
      {"", dos_error::kFileNotFound},
      {".CFG", dos_error::kFileNotFound},
      {"A.B.C", dos_error::kFileNotFound},
      {"A B", dos_error::kFileNotFound},
      {"MISSING", dos_error::kFileNotFound},
      {"SUB", dos_error::kAccessDenied},  // a directory
      {"!qor.cfg", 0},                    // case does not matter
      {"!QOR.CFGX", 0},                   // cut to 8.3 as DOS does
  };
  for (const Case& c : cases) {
    DosResult r = dos().Open(c.name, Dos::kOpenRead);
    EXPECT_EQ(r.error, c.error) << c.name;
    if (r.ok()) dos().Close(static_cast<std::uint16_t>(r.value));
    if (c.error == dos_error::kPathNotFound) {
      EXPECT_EQ(dos().Create(c.name).error, c.error) << c.name;
    }
  }
  EXPECT_EQ(HostContent(dir().parent_path() / "OUTSIDE.TXT"), "x");
}

TEST_F(DosFiles, CreateWriteSeekReadRoundTrip) {
  HostFile(dir() / "Data.Bin", "old contents, longer than the new");
  DosResult h = dos().Create("DATA.BIN");  // replaces the host entry of any case
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h.value, 5u);
  auto handle = static_cast<std::uint16_t>(h.value);
  m_.mem().CopyIn(kBuf, std::vector<std::uint8_t>{'q', 'o', 'r', '!'});
  EXPECT_EQ(dos().Write(handle, kBuf, 4).value, 4u);
  EXPECT_EQ(dos().Seek(handle, -3, Dos::kSeekEnd).value, 1u);
  EXPECT_EQ(dos().FileSize(handle).value, 4u);
  EXPECT_EQ(dos().Read(handle, FarPtr{0x3000, 0}, 10).value, 3u);  // up to the end
  EXPECT_EQ(m_.mem().Read8(0x3000, 0), 'o');
  EXPECT_EQ(m_.mem().Read8(0x3000, 2), '!');
  EXPECT_EQ(dos().Seek(handle, 2, Dos::kSeekSet).value, 2u);
  EXPECT_EQ(dos().Write(handle, kBuf, 0).value, 0u);  // cuts the file here
  EXPECT_EQ(dos().Close(handle), 0);
  EXPECT_EQ(dos().Close(handle), dos_error::kInvalidHandle);

  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
  EXPECT_EQ(HostContent(dir() / "Data.Bin"), "qo");
}

TEST_F(DosFiles, HandlesAndAccessModes) {
  HostFile(dir() / "A.TXT", "abc");
  DosResult w = dos().Open("A.TXT", Dos::kOpenWrite);
  DosResult r = dos().Open("A.TXT", Dos::kOpenRead);
  auto wh = static_cast<std::uint16_t>(w.value), rh = static_cast<std::uint16_t>(r.value);
  EXPECT_EQ(dos().Read(wh, kBuf, 1).error, dos_error::kAccessDenied);
  EXPECT_EQ(dos().Write(rh, kBuf, 1).error, dos_error::kAccessDenied);
  EXPECT_EQ(dos().Open("A.TXT", 3).error, dos_error::kInvalidAccess);
  EXPECT_EQ(dos().Seek(rh, 0, 3).error, dos_error::kInvalidFunction);
  EXPECT_EQ(dos().Seek(rh, -1, Dos::kSeekSet).error, dos_error::kInvalidFunction);
  for (int bad : {0, 4, 19, 20, 0xFFFF})
    EXPECT_EQ(dos().Read(static_cast<std::uint16_t>(bad), kBuf, 1).error, dos_error::kInvalidHandle)
        << bad;

  // Handles 5 to 19: fifteen files at once.
  std::vector<std::uint16_t> more;
  for (int i = 0; i < 13; ++i) {
    DosResult o = dos().Open("A.TXT", Dos::kOpenRead);
    ASSERT_TRUE(o.ok());
    more.push_back(static_cast<std::uint16_t>(o.value));
  }
  EXPECT_EQ(more.back(), 19);
  EXPECT_EQ(dos().Open("A.TXT", Dos::kOpenRead).error, dos_error::kTooManyOpenFiles);
  EXPECT_EQ(dos().Create("B.TXT").error, dos_error::kTooManyOpenFiles);
  dos().Close(rh);
  EXPECT_EQ(dos().Open("A.TXT", Dos::kOpenRead).value, rh);
}

TEST_F(DosFiles, FindFirstHonoursPatternAndAttributeMask) {
  HostFile(dir() / "!qor.cfg", std::string(34, 'c'));
  HostFile(dir() / "B.DAT", "bb");
  HostFile(dir() / "LongHostName.cfg", "invisible to DOS");
  fs::create_directory(dir() / "D.CFG");
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    std::uint16_t error;
    const char* name;
    std::uint32_t size;
  };
  const Case cases[] = {
      {"!QOR.CFG", 0x3F, 0, "!QOR.CFG", 34},
      {"*.CFG", 0x00, 0, "!QOR.CFG", 34},
      {"?.*", 0x00, 0, "B.DAT", 2},
      {"D.CFG", 0x00, dos_error::kNoMoreFiles, "", 0},  // directories need bit 4
      {"D.CFG", 0x10, 0, "D.CFG", 0},
      {"LONGHOST.CFG", 0x3F, dos_error::kNoMoreFiles, "", 0},
      {"!QOR.CFG", 0x08, dos_error::kNoMoreFiles, "", 0},  // volume label only
      {"..\\*.*", 0x3F, dos_error::kPathNotFound, "", 0},
  };
  for (const Case& c : cases) {
    Dos::FindResult f = dos().FindFirst(c.pattern, c.mask);
    EXPECT_EQ(f.error, c.error) << c.pattern;
    EXPECT_EQ(f.name, c.name) << c.pattern;
    EXPECT_EQ(f.size, c.size) << c.pattern;
  }
}

// The folder serves its own files and links that stay inside it; a link that leads out
// (by itself, through a linked folder, by "..", or round in a loop) is no file of DOS:
// not found, not listed, and a create under its name fails without touching the host
// file behind it.
TEST_F(DosFiles, LinksServeOnlyFilesInsideTheFolder) {
  const fs::path outside = dir().parent_path() / "OUTSIDE.TXT";
  HostFile(outside, "outside");
  HostFile(dir() / "DATA.TXT", "inside");
  fs::create_directory(dir() / "SUB");
  HostFile(dir() / "SUB" / "IN.TXT", "below");
  fs::create_directory_symlink(dir().parent_path(), dir() / "UP");
  struct Case {
    const char* name;
    fs::path to;
    const char* content;  // what DOS reads through it; nullptr: no file of DOS
  };
  const Case cases[] = {
      {"ABS.LNK", outside, nullptr},
      {"REL.LNK", "../OUTSIDE.TXT", nullptr},
      {"NEW.LNK", "../NEW.TXT", nullptr},  // to a file not there yet
      {"DOTS.LNK", "SUB/../../OUTSIDE.TXT", nullptr},
      {"VIA.LNK", "UP/OUTSIDE.TXT", nullptr},  // through a linked folder
      {"CHAIN.LNK", "REL.LNK", nullptr},
      {"LOOP.A", "LOOP.B", nullptr},
      {"LOOP.B", "LOOP.A", nullptr},
      {"DEV.LNK", "/dev/zero", nullptr},
      {"IN.LNK", "DATA.TXT", "inside"},
      {"ABSIN.LNK", dir() / "DATA.TXT", "inside"},
      {"SUBIN.LNK", "SUB/IN.TXT", "below"},
      {"HOP.LNK", "IN.LNK", "inside"},
  };
  for (const Case& c : cases) fs::create_symlink(c.to, dir() / c.name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosResult r = dos().Open(c.name, Dos::kOpenRead);
    Dos::FindResult f = dos().FindFirst(c.name, 0x3F);
    if (!c.content) {
      EXPECT_EQ(r.error, dos_error::kFileNotFound);
      EXPECT_EQ(f.error, dos_error::kNoMoreFiles);
      EXPECT_EQ(dos().Create(c.name).error, dos_error::kAccessDenied);
      EXPECT_EQ(dos().Open(c.name, Dos::kOpenReadWrite).error, dos_error::kFileNotFound);
      continue;
    }
    ASSERT_TRUE(r.ok());
    const std::string want = c.content;
    auto h = static_cast<std::uint16_t>(r.value);
    EXPECT_EQ(dos().Read(h, FarPtr{0x3000, 0}, 20).value, want.size());
    EXPECT_EQ(m_.mem().Read8(0x3000, 0), want[0]);
    dos().Close(h);
    EXPECT_EQ(f.error, 0);
    EXPECT_EQ(f.size, want.size());
  }
  // Links inside the folder are read through, but never written through: a create or
  // an open for writing is refused as for a read-only file, and the link and the file it
  // leads to stay as they were.
  for (const char* name : {"HOP.LNK", "IN.LNK", "ABSIN.LNK"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dos().Create(name).error, dos_error::kAccessDenied);
    EXPECT_EQ(dos().Open(name, Dos::kOpenReadWrite).error, dos_error::kAccessDenied);
    EXPECT_EQ(dos().Open(name, Dos::kOpenWrite).error, dos_error::kAccessDenied);
    EXPECT_TRUE(fs::is_symlink(dir() / name));
  }
  EXPECT_EQ(HostContent(dir() / "DATA.TXT"), "inside");

  EXPECT_EQ(HostContent(outside), "outside");
  EXPECT_FALSE(fs::exists(dir().parent_path() / "NEW.TXT"));
  // A search skips them too: ABS.LNK comes first in the folder's order.
  EXPECT_EQ(dos().FindFirst("*.LNK", 0x3F).name, "ABSIN.LNK");
}

// DOS refuses to create over a read-only file or to open it for writing, whoever the host
// user is (the superuser's writes are allowed by the host, not by DOS).
TEST_F(DosFiles, ReadOnlyFileIsNotReplaced) {
  const fs::path ro = dir() / "!QOR.CFG";
  HostFile(ro, "stored");
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(dos().Create("!QOR.CFG").error, dos_error::kAccessDenied);
  EXPECT_EQ(dos().Open("!QOR.CFG", Dos::kOpenWrite).error, dos_error::kAccessDenied);
  EXPECT_EQ(dos().Open("!QOR.CFG", Dos::kOpenReadWrite).error, dos_error::kAccessDenied);
  DosResult r = dos().Open("!QOR.CFG", Dos::kOpenRead);
  EXPECT_TRUE(r.ok());
  if (r.ok()) dos().Close(static_cast<std::uint16_t>(r.value));
  EXPECT_EQ(dos().FindFirst("!QOR.CFG", 0x3F).attributes, 0x21);
  EXPECT_EQ(HostContent(ro), "stored");
}

// A FIFO is listed with no bytes but never opened: an open would wait for a writer
// (reading) or hand the bytes to nobody (writing).
TEST_F(DosFiles, FifoIsNeitherOpenedNorCreatedOver) {
  testkit::FifoWatch fifo(dir() / "PIPE.DAT");
  EXPECT_EQ(dos().Open("PIPE.DAT", Dos::kOpenRead).error, dos_error::kAccessDenied);
  EXPECT_EQ(dos().Open("PIPE.DAT", Dos::kOpenReadWrite).error, dos_error::kAccessDenied);
  EXPECT_EQ(dos().Create("PIPE.DAT").error, dos_error::kAccessDenied);
  Dos::FindResult f = dos().FindFirst("PIPE.DAT", 0x3F);
  EXPECT_EQ(f.error, 0);
  EXPECT_EQ(f.size, 0u);
  EXPECT_FALSE(fifo.ReaderSeen());
  EXPECT_TRUE(fs::is_fifo(dir() / "PIPE.DAT"));
}

// A folder the host refuses to write into: a read-only one, or for the superuser (who
// may write anywhere permissions allow) a kernel folder that takes no files.
fs::path ReadOnlyFolder(const fs::path& dir) {
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (!std::ofstream(dir / "PROBE")) return dir;
  fs::remove(dir / "PROBE");
  if (!std::ofstream("/sys/fs/PROBE")) return "/sys/fs";
  return {};
}

TEST(DosFilesReadOnly, CreateInReadOnlyFolderIsAccessDenied) {
  testkit::TempDir d;
  fs::path ro = ReadOnlyFolder(d.path());
  if (ro.empty()) GTEST_SKIP() << "no folder here refuses writes";
  MachineConfig c;
  c.dos_dir = ro;
  Machine m(c);
  EXPECT_EQ(m.dos().Create("!QOR.CFG").error, dos_error::kAccessDenied);
  fs::permissions(d.path(), fs::perms::owner_all);
}

}  // namespace
}  // namespace qor::platform
