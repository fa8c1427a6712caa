// Recordings as the `qor` executable makes them when things go wrong: a run killed outright
// (no handler sees SIGKILL), video names that look like something else than a file, and
// an ffmpeg that cannot write the video.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/record/ffmpeg_process.h"
#include "testkit/fixtures.h"
#include "testkit/png_file.h"
#include "testkit/wav_file.h"
#include "tests/e2e/intro_run.h"

namespace qor::e2e {
namespace {

namespace fs = std::filesystem;

struct QorRun {
  int code = -1;  // -1: ended by a signal
  std::string text;
};

// `qor --headless --dir DOS ARGS` started in folder `cwd`, with `bin` first on PATH;
// killed with SIGKILL as soon as `kill_when` says so.
QorRun RunQorAt(const fs::path& cwd, const fs::path& dos, const std::vector<std::string>& args,
                const fs::path& bin = {}, const std::function<bool()>& kill_when = nullptr) {
  const fs::path qor = ProgramFile().parent_path() / "qor";
  const fs::path log = cwd / "qor-output.txt";
  std::vector<std::string> all = {qor.string(), "--headless", "--dir", dos.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  if (!bin.empty()) path = bin.string() + ":" + path;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("PATH", path.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  QorRun run;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (kill_when && kill_when()) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  run.text.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(log);
  return run;
}

std::vector<fs::path> Pngs(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".png") out.push_back(e.path());
  return out;
}

// SIGKILL in the main part (the title and the frames cut short with Space), while the
// music plays and frames are being written: the WAV file's header describes sound that
// the file holds (at most the last second is lost), and the frames are whole PNGs from
// the first on.
TEST(Recording, KilledRunLeavesAWholeWavAndWholeFrames) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  testkit::TempDir dir;
  fs::copy_file(ProgramFile(), dir.path() / "!QOR.EXE");
  const fs::path wav = dir.path() / "show.wav", frames = dir.path() / "frames";
  const QorRun run = RunQorAt(dir.path(), dir.path(),
                              {"--keys", "1:Enter,4:Space,6:Space", "--seconds", "120", "--wav",
                               wav.string(), "--record", frames.string(), "--every", "2"},
                              {}, [&] {
                                // Once the card's output has taken the file over from the
                                // silence written while the card was still idle.
                                try {
                                  const testkit::WavFile now = testkit::ReadWavFile(wav);
                                  return now.rate != 22050 && now.data_size > 60000;
                                } catch (const std::runtime_error&) {
                                  return false;  // not there yet
                                }
                              });
  ASSERT_EQ(run.code, -1) << run.text;  // killed, not ended
  const testkit::WavFile w = testkit::ReadWavFile(wav);
  EXPECT_EQ(w.riff_tag, "RIFF");
  EXPECT_EQ(w.riff_size, w.data_size + 36);
  EXPECT_LE(w.data_size, w.file_size - 44);
  EXPECT_GT(w.data_size, 20000u);  // the last update was less than a second of sound ago
  const auto pngs = Pngs(frames);
  ASSERT_GT(pngs.size(), 100u);
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06zu.png", 2 * i);
    const testkit::PngFile img = testkit::ReadPngFile(frames / name);
    ASSERT_TRUE(img.ok) << name;
    EXPECT_EQ(img.height, 400) << name;
  }
}

// Names reach ffmpeg as files whatever they look like: a ':' is no protocol, a leading
// '-' no option. A video that cannot be written ends the run with exit code 3, says so,
// and leaves neither a broken file nor the recording's own intermediate files behind.
TEST(Recording, VideoNamesAreFilesAndAFailedVideoEndsWith3) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  const fs::path ffmpeg = frontend::FindFfmpeg();
  if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg not installed";
  testkit::TempDir dir;
  const fs::path dos = dir.path() / "dos", bin = dir.path() / "bin", killed = dir.path() / "killed",
                 failing = dir.path() / "failing";
  fs::create_directories(dos);
  fs::copy_file(ProgramFile(), dos / "!QOR.EXE");
  // ffmpeg killed while it takes the pictures; ffmpeg unable to join them with the sound.
  for (const auto& [folder, script] :
       {std::pair{killed, std::string("head -c 3000000 >/dev/null; kill -9 $$\n")},
        std::pair{failing, "for a; do [ \"$a\" = copy ] && exit 1; done; exec '" + ffmpeg.string() +
                               "' \"$@\"\n"}}) {
    fs::create_directories(folder);
    std::ofstream(folder / "ffmpeg") << "#!/bin/sh\n" << script;
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
  }
  struct Case {
    const char* video;
    fs::path bin;
    int code;
    const char* says;  // a part of what qor prints, or nullptr
  };
  const Case cases[] = {
      {"a:b.mp4", {}, 124, nullptr},  // --seconds ran out: the run's own end
      {"-v.mp4", {}, 124, nullptr},
      {"missing/show.mp4", {}, 3, "cannot write missing/show.mp4"},
      {"pipe.mp4", {}, 3, "not a regular file"},  // a FIFO stands there
      {"show.webm", {}, 2, "--video writes .mp4 or .mkv files"},
      {"show.mp4", killed, 3, "ffmpeg stopped taking frames"},
      {"show.mp4", failing, 3, "could not write show.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " " + c.bin.string());
    const fs::path cwd = dir.path() / "cwd";
    fs::create_directories(cwd);
    if (c.video == std::string("pipe.mp4")) mkfifo((cwd / c.video).c_str(), 0600);
    const QorRun run =
        RunQorAt(cwd, dos, {"--keys", "1:Enter", "--seconds", "1", "--video", c.video}, c.bin);
    EXPECT_EQ(run.code, c.code) << run.text;
    if (c.says) {
      EXPECT_NE(run.text.find(c.says), std::string::npos) << run.text;
    }
    const fs::path made = fs::path(c.video).is_absolute() ? fs::path(c.video) : cwd / c.video;
    if (c.code == 124) {
      // A video: ffprobe finds its picture.
      const std::string probe =
          "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 'file:" + made.string() +
          "'";
      std::string types;
      if (FILE* p = popen(probe.c_str(), "r")) {
        char buf[64];
        while (std::fgets(buf, sizeof buf, p)) types += buf;
        pclose(p);
      }
      EXPECT_EQ(types.substr(0, 6), "video\n");
    } else if (c.video == std::string("pipe.mp4")) {
      EXPECT_TRUE(fs::is_fifo(made));
    } else {
      EXPECT_FALSE(fs::exists(made));
    }
    // Nothing of the recording's own is left: only the video, where one was made.
    for (const fs::path& folder : {cwd, dos}) {
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const bool ours = name == "!QOR.EXE" || name == "!QOR.CFG" || name == "missing";
        EXPECT_TRUE(ours || e.path() == made) << e.path();
      }
    }
    fs::remove_all(cwd);
  }
}

// Killed before the card plays (the setup waiting for a key): the WAV file already holds
// the run's silence as it passed, under a header that tells it.
TEST(Recording, KilledBeforeTheMusicLeavesTheSilenceSoFar) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  testkit::TempDir dir;
  fs::copy_file(ProgramFile(), dir.path() / "!QOR.EXE");
  const fs::path wav = dir.path() / "setup.wav";
  // The setup waits fast: five hours of it pass in about a second. The kill comes
  // as soon as the header tells of three seconds of silence.
  const auto data_told = [&] {
    std::ifstream in(wav, std::ios::binary);
    std::uint8_t h[44] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (in.gcount() != sizeof h) return 0u;
    return std::uint32_t{h[40]} | std::uint32_t{h[41]} << 8 | std::uint32_t{h[42]} << 16 |
           std::uint32_t{h[43]} << 24;
  };
  const QorRun run = RunQorAt(dir.path(), dir.path(), {"--seconds", "20000", "--wav", wav.string()},
                              {}, [&] { return data_told() >= 3 * 22050; });
  ASSERT_EQ(run.code, -1) << run.text;
  const testkit::WavFile w = testkit::ReadWavFile(wav);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.riff_size, w.data_size + 36);
  EXPECT_GE(w.data_size, 3u * 22050);
  EXPECT_TRUE(std::all_of(w.data.begin(), w.data.begin() + w.data_size,
                          [](std::uint8_t v) { return v == 0x80; }));
}

// Links planted where the recordings used to put their temporaries (NAME.part,
// NAME.pictures.nut, NAME.sound.raw) receive nothing: the files they lead to stay as they
// were, and the recordings are made all the same. A link standing under a recording's own
// name is refused before the run.
TEST(Recording, PlantedLinksReceiveNothing) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  testkit::TempDir dir;
  fs::copy_file(ProgramFile(), dir.path() / "!QOR.EXE");
  const fs::path out = dir.path() / "out", keep = dir.path() / "keep";
  fs::create_directories(out);
  fs::create_directories(keep);
  const std::vector<std::string> planted = {"pic.png.part", "show.mp4.pictures.nut",
                                            "show.mp4.sound.raw", "frames"};
  for (const std::string& name : planted) {
    std::ofstream(keep / name) << "precious";
    fs::create_symlink(keep / name, out / name);
  }
  std::vector<std::string> args = {"--keys", "1:Enter", "--seconds",
                                   "1",      "--shot",  "f5:" + (out / "pic.png").string()};
  const bool video = !frontend::FindFfmpeg().empty();
  if (video) args.insert(args.end(), {"--video", (out / "show.mp4").string()});
  const QorRun run = RunQorAt(dir.path(), dir.path(), args);
  EXPECT_EQ(run.code, 124) << run.text;
  for (const std::string& name : planted) {
    std::ifstream in(keep / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious") << name;
  }
  EXPECT_TRUE(testkit::ReadPngFile(out / "pic.png").ok);
  if (video) {
    EXPECT_GT(fs::file_size(out / "show.mp4"), 1000u);
  }

  fs::create_symlink(keep / "frames", out / "link.png");
  const QorRun refused = RunQorAt(
      dir.path(), dir.path(), {"--seconds", "1", "--shot", "f5:" + (out / "link.png").string()});
  EXPECT_EQ(refused.code, 3) << refused.text;
  EXPECT_NE(refused.text.find("links are not followed"), std::string::npos) << refused.text;
}

// `--render-module` stopped by Ctrl+C, a termination request or a closing terminal: the
// WAV file's sizes match what it holds (they used to say 0 bytes), and qor ends with 130.
TEST(Recording, StoppedRenderLeavesAWholeWav) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  const fs::path module = ProgramFile().parent_path().parent_path() / "assets" / "module.mod";
  ASSERT_TRUE(fs::exists(module)) << module;
  const fs::path qor = ProgramFile().parent_path() / "qor";
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    testkit::TempDir dir;
    const fs::path wav = dir.path() / "music.wav";
    std::vector<std::string> all = {qor.string(), "--render-module", module.string(), "--rate",
                                    "22000",      "--seconds",       "80000",         "-o",
                                    wav.string()};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    std::error_code ec;
    for (int i = 0; i < 5000 && !(fs::file_size(wav, ec) > 4'000'000 && !ec); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const testkit::WavFile w = testkit::ReadWavFile(wav);
    EXPECT_GT(w.data_size, 4'000'000u);
    EXPECT_EQ(w.file_size, 44u + w.data_size + w.data_size % 2);
    EXPECT_EQ(w.riff_size, w.file_size - 8);
  }
}

}  // namespace
}  // namespace qor::e2e
