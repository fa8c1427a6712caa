// What `qor` checks on the host before a run: no recording over a file the machine reads,
// none into something that is no file, and a note when the machine will find no program
// file it can read.
#include "frontend/host_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "testkit/fixtures.h"
#include "testkit/host_faults.h"

namespace qor::frontend {
namespace {

namespace fs = std::filesystem;

void HostFile(const fs::path& p) {
  std::ofstream(p, std::ios::binary) << "MZ";
}

// The DOS folder holds !QOR.EXE and, through a link inside the folder, a !QOR.CFG that
// lives in a folder below it; other spellings of both stand beside the DOS folder.
class HostChecks : public ::testing::Test {
 protected:
  HostChecks() : dos_(root_.path() / "dos") {
    fs::create_directories(dos_ / "saves");
    HostFile(dos_ / "!QOR.EXE");
    fs::create_symlink("saves/qor.cfg", dos_ / "!QOR.CFG");  // not there yet
    fs::create_symlink(dos_ / "!QOR.EXE", root_.path() / "exe.lnk");
    fs::create_symlink(dos_ / "!QOR.EXE", root_.path() / "exe.mp4");
    fs::create_hard_link(dos_ / "!QOR.EXE", root_.path() / "hard.exe");
    fs::create_directory_symlink(dos_, root_.path() / "dos.lnk");
    fs::create_symlink(dos_ / "saves" / "qor.cfg", root_.path() / "cfg.lnk");
  }
  std::string Check(const std::string& option, const fs::path& path) const {
    std::vector<std::string> args = {"--dir", dos_.string(), option};
    args.push_back(option.find("shot") != std::string::npos ? "f1:" + path.string()
                                                            : path.string());
    ParsedOptions p = ParseCommandLine(args);
    EXPECT_EQ(p.error, "");
    return RecordingOverMachineFile(p.options);
  }
  testkit::TempDir root_;
  fs::path dos_;
};

TEST_F(HostChecks, RecordingsNeverNameAFileTheMachineReads) {
  const fs::path r = root_.path();
  struct Case {
    const char* option;
    fs::path path;
    const char* clash;  // the machine's file named, or nullptr
  };
  const Case cases[] = {
      {"--wav", dos_ / "!QOR.EXE", "!QOR.EXE"},
      {"--wav", dos_ / "." / "saves" / ".." / "!QOR.EXE", "!QOR.EXE"},
      {"--wav", r / "dos.lnk" / "!QOR.EXE", "!QOR.EXE"},  // through a linked folder
      {"--wav", r / "exe.lnk", "!QOR.EXE"},               // a link to it
      {"--wav", r / "hard.exe", "!QOR.EXE"},              // another name of the same file
      {"--wav", dos_ / "!qor.exe", "!QOR.EXE"},           // DOS takes it for that name
      {"--wav", dos_ / "!QOR.CFG", "!QOR.CFG"},           // the link, not there yet
      {"--wav", dos_ / "saves" / "qor.cfg", "!QOR.CFG"},  // where that link leads
      {"--wav", r / "cfg.lnk", "!QOR.CFG"},
      {"--video", r / "exe.mp4", "!QOR.EXE"},
      {"--record", dos_ / "!QOR.EXE", "!QOR.EXE"},
      {"--shot", dos_ / "!QOR.CFG", "!QOR.CFG"},
      {"--window-shot", r / "exe.lnk", "!QOR.EXE"},
      {"--wav", dos_ / "show.wav", nullptr},
      {"--wav", r / "!QOR.EXE", nullptr},  // another folder
      {"--record", dos_, nullptr},
      {"--shot", dos_ / "saves" / "QOR.PNG", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.path.string());
    const std::string message = Check(c.option, c.path);
    if (!c.clash) {
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_NE(message.find(std::string(c.option) + " " + c.path.string()), std::string::npos)
        << message;
    EXPECT_NE(message.find(std::string("would write over ") + c.clash), std::string::npos)
        << message;
  }
  EXPECT_FALSE(fs::exists(dos_ / "saves" / "qor.cfg"));
}

TEST(ProgramFileNote, SaysWhyTheMachineFindsNoProgramFile) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& dir);
    const char* note;  // a part of it; "" when there is none
  };
  const Case cases[] = {
      {"present", [](const fs::path& d) { HostFile(d / "!QOR.EXE"); }, ""},
      {"in another case", [](const fs::path& d) { HostFile(d / "!qor.exe"); }, ""},
      {"missing", [](const fs::path&) {}, "there is no !QOR.EXE in "},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "!QOR.EXE"); },
       "is not a file"},
      {"a FIFO", [](const fs::path& d) { ::mkfifo((d / "!QOR.EXE").c_str(), 0666); },
       "is not a file"},
      {"a link out of the folder",
       [](const fs::path& d) {
         HostFile(d.parent_path() / "elsewhere.exe");
         fs::create_symlink("../elsewhere.exe", d / "!QOR.EXE");
       },
       "leads out of that folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir root;
    const fs::path dir = root.path() / "dos";
    fs::create_directory(dir);
    c.make(dir);
    const std::string note = ProgramFileNote(dir);
    if (*c.note == '\0') {
      EXPECT_EQ(note, "");
    } else {
      EXPECT_NE(note.find(c.note), std::string::npos) << note;
    }
  }
}

// For a user without the rights: the note names the real cause, a folder or a program
// file that cannot be read.
TEST(ProgramFileNote, NamesWhatTheUserMayNotRead) {
  testkit::TempDir root;
  fs::permissions(root.path(), fs::perms::all);
  const fs::path closed = root.path() / "closed", locked = root.path() / "locked";
  fs::create_directory(closed);
  fs::create_directory(locked);
  HostFile(closed / "!QOR.EXE");
  HostFile(locked / "!QOR.EXE");
  fs::permissions(closed, fs::perms::owner_all);
  fs::permissions(locked, fs::perms::all);
  fs::permissions(locked / "!QOR.EXE", fs::perms::owner_read);
  const int code = testkit::AsUnprivileged([&] {
    const std::string a = ProgramFileNote(closed), b = ProgramFileNote(locked);
    const bool folder = a == "qor: note: cannot read the folder " + closed.string() +
                                 ": permission denied; the machine sees no !QOR.EXE\n";
    const bool file =
        b == "qor: note: cannot read !QOR.EXE in " + locked.string() + ": permission denied\n";
    return (folder ? 0 : 1) | (file ? 0 : 2);
  });
  EXPECT_EQ(code, 0);
}

// Every recording is looked at before the run: a FIFO, a device, a folder, a link or a
// missing folder is refused in words, and nothing is opened or replaced.
TEST(OutputCheck, RefusesWhatNoFileCanBeWrittenTo) {
  testkit::TempDir root;
  const fs::path r = root.path();
  ::mkfifo((r / "pipe").c_str(), 0666);
  HostFile(r / "precious");
  fs::create_symlink(r / "precious", r / "link.png");
  fs::create_directory(r / "folder.wav");
  struct Case {
    const char* option;
    fs::path path;
    const char* why;  // nullptr: accepted
  };
  const Case cases[] = {
      {"--shot", "/dev/full", "not a regular file"},
      {"--shot", r / "pipe", "not a regular file"},
      {"--window-shot", "/dev/null", "not a regular file"},
      {"--window-shot", r / "link.png", "it is a symbolic link, and links are not followed"},
      {"--wav", r / "pipe", "not a regular file"},
      {"--wav", r / "folder.wav", "it is a folder"},
      {"--video", r / "missing" / "show.mp4", "no such folder"},
      {"--record", r / "pipe", "it is not a folder"},
      {"--record", r / "precious", "it is not a folder"},
      {"--record", r / "new", nullptr},
      {"--shot", r / "new.png", nullptr},
      {"--wav", r / "precious", nullptr},  // a regular file is replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.path.string());
    std::vector<std::string> args = {
        c.option, std::string(c.option).find("shot") != std::string::npos ? "f1:" + c.path.string()
                                                                          : c.path.string()};
    ParsedOptions p = ParseCommandLine(args);
    ASSERT_EQ(p.error, "");
    const std::string said = OutputThatCannotBeWritten(p.options);
    if (!c.why) {
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_NE(said.find(c.path.string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::is_fifo(r / "pipe"));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_symlink(r / "link.png"));
}

}  // namespace
}  // namespace qor::frontend
