// The door for files created on the host: what may be replaced, what is refused, and
// that the bytes only ever reach a temporary of its own until the whole file is renamed
// into place.
#include "platform/host_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/fixtures.h"
#include "testkit/host_faults.h"

namespace qor::platform {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kBytes = {'n', 'e', 'w', '!'};

void Put(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::string Content(const fs::path& p) {
  const std::vector<std::uint8_t> b = testkit::ReadFileBytes(p);
  return {b.begin(), b.end()};
}

// The folder's entries other than the ones named.
std::vector<std::string> Others(const fs::path& dir, std::vector<std::string> known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

TEST(HostOutput, WritesAWholeFileOnlyAtCommit) {
  testkit::TempDir d;
  const fs::path target = d.path() / "out.bin";
  Put(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    HostOutput out = HostOutput::Create(target);
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_TRUE(out.Write(kBytes));
    // Until the commit the target is as it was, and the bytes stand in one hidden
    // temporary beside it.
    EXPECT_EQ(Content(target), "old");
    const std::vector<std::string> temps = Others(d.path(), {"out.bin"});
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(temps[0].rfind(".out.bin.", 0), 0u) << temps[0];
    ASSERT_TRUE(out.Commit()) << out.error();
    ASSERT_TRUE(out.Close());
  }
  EXPECT_EQ(Content(target), "new!");
  EXPECT_TRUE(Others(d.path(), {"out.bin"}).empty());
  // The file replaced keeps its permissions.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Given up (no commit): nothing of it is left, and the target stands as it was.
  {
    HostOutput out = HostOutput::Create(target);
    ASSERT_TRUE(out.Write(kBytes));
    ASSERT_TRUE(out.Write(kBytes));
  }
  EXPECT_EQ(Content(target), "new!");
  EXPECT_TRUE(Others(d.path(), {"out.bin"}).empty());
  // Two temporaries for one target never share a name.
  HostOutput a = HostOutput::Create(target), b = HostOutput::Create(target);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(Others(d.path(), {"out.bin"}).size(), 2u);
}

TEST(HostOutput, RefusesWhatIsNoRegularFileOfItsOwn) {
  testkit::TempDir d;
  const fs::path elsewhere = d.path() / "elsewhere.txt";
  Put(elsewhere, "keep");
  Put(d.path() / "shared", "shared");
  fs::create_hard_link(d.path() / "shared", d.path() / "other-name");
  fs::create_symlink(elsewhere, d.path() / "link");
  fs::create_symlink(d.path() / "nowhere", d.path() / "dangling");
  fs::create_directory(d.path() / "folder");
  testkit::FifoWatch fifo(d.path() / "fifo");
  struct Case {
    fs::path target;
    OutputRule rule;
    const char* why;  // nullptr: written
  };
  const Case cases[] = {
      {d.path() / "link", OutputRule::kReplace,
       "it is a symbolic link, and links are not followed"},
      {d.path() / "dangling", OutputRule::kReplace,
       "it is a symbolic link, and links are not followed"},
      {d.path() / "folder", OutputRule::kReplace, "it is a folder"},
      {d.path() / "fifo", OutputRule::kReplace, "not a regular file"},
      {"/dev/null", OutputRule::kReplace, "not a regular file"},
      {d.path() / "shared", OutputRule::kSoleLink,
       "it has other names (hard links), so it is not written"},
      {d.path() / "no-folder" / "x", OutputRule::kReplace, "no such folder"},
      {d.path() / "elsewhere.txt" / "x", OutputRule::kReplace,
       "a part of the path is not a folder"},
      {d.path() / "..", OutputRule::kReplace, "that names no file"},
      // Another name of a file is only a name: replacing it leaves the other one alone.
      {d.path() / "shared", OutputRule::kReplace, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    EXPECT_EQ(OutputRefusal(c.target, c.rule), c.why ? c.why : "");
    const std::string said = WriteHostFile(c.target, kBytes, c.rule);
    EXPECT_EQ(said, c.why ? "cannot write " + c.target.string() + ": " + c.why : "");
  }
  EXPECT_EQ(Content(elsewhere), "keep");
  EXPECT_EQ(Content(d.path() / "other-name"), "shared");
  EXPECT_EQ(Content(d.path() / "shared"), "new!");
  EXPECT_TRUE(fs::is_symlink(d.path() / "link"));
  EXPECT_FALSE(fs::exists(d.path() / "nowhere"));
  EXPECT_TRUE(fs::is_fifo(d.path() / "fifo"));
  EXPECT_FALSE(fifo.ReaderSeen());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Others(d.path(),
                   {"elsewhere.txt", "shared", "other-name", "link", "dangling", "folder", "fifo"}),
            std::vector<std::string>{});
}

TEST(HostOutput, ALinkPlantedWhileWritingIsNotReplacedNorFollowed) {
  testkit::TempDir d;
  const fs::path target = d.path() / "pic.png";
  const fs::path precious = d.path() / "precious";
  Put(precious, "precious");
  HostOutput out = HostOutput::Create(target);
  ASSERT_TRUE(out.Write(kBytes));
  fs::create_symlink(precious, target);
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(out.error(), "cannot write " + target.string() +
                             ": it is a symbolic link, and links are not followed");
  EXPECT_EQ(Content(precious), "precious");
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_TRUE(Others(d.path(), {"pic.png", "precious"}).empty());
}

TEST(HostOutput, AFileThatGrowsInPlaceAfterItsCommit) {
  testkit::TempDir d;
  const fs::path target = d.path() / "sound.wav";
  HostOutput out = HostOutput::Create(target);
  ASSERT_TRUE(out.Write(std::vector<std::uint8_t>{'h', 'e', 'a', 'd'}));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(Content(target), "head");
  ASSERT_TRUE(out.Write(kBytes));
  ASSERT_TRUE(out.WriteAt(0, std::vector<std::uint8_t>{'H'}));
  EXPECT_EQ(Content(target), "Headnew!");
  EXPECT_TRUE(out.Close());
}

TEST(HostOutput, FailuresAreToldInTheProgramsWords) {
  testkit::TempDir d;
  // Past the size the host lets a file grow to.
  {
    testkit::FileSizeLimit limit(2);
    HostOutput out = HostOutput::Create(d.path() / "big");
    EXPECT_FALSE(out.Write(kBytes) && out.Commit());
    EXPECT_EQ(out.error(), "cannot write " + (d.path() / "big").string() +
                               ": the file is larger than the host allows");
  }
  EXPECT_FALSE(fs::exists(d.path() / "big"));
  // A folder its user may not write to; and a file there that may be read only.
  fs::permissions(d.path(), fs::perms::all);
  const fs::path ro = d.path() / "ro";
  fs::create_directory(ro);
  Put(d.path() / "readonly", "r");
  fs::permissions(d.path() / "readonly", fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                          fs::perms::others_exec);
  const int code = testkit::AsUnprivileged([&] {
    const bool folder = WriteHostFile(ro / "x", kBytes) ==
                        "cannot write " + (ro / "x").string() + ": permission denied";
    const bool file = OutputRefusal(d.path() / "readonly") == "permission denied";
    const bool made = MakeHostFolders(ro / "a" / "b") == "cannot create the folder " +
                                                             (ro / "a" / "b").string() +
                                                             ": permission denied";
    return (folder ? 0 : 1) | (file ? 0 : 2) | (made ? 0 : 4);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::is_empty(ro));
}

}  // namespace
}  // namespace qor::platform
