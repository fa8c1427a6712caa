#include "frontend/cli.h"

#include <gtest/gtest.h>

namespace qor::frontend {
namespace {

TEST(CommandLine, ReadsMachineSettingsAndDosParameters) {
  ParsedOptions p = ParseCommandLine({"--cpu", "8086", "--memory", "200", "--no-vga", "--ems",
                                      "--blaster", "sb16:240:10", "--dir", "/tmp/x", "/fvga",
                                      "/dir", "--headless", "--seconds", "12.5", "--quiet"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(o.machine.cpu, platform::CpuClass::k8086);
  EXPECT_EQ(o.machine.conventional_kb, 200u);
  EXPECT_FALSE(o.machine.vga);
  EXPECT_TRUE(o.machine.ems);
  EXPECT_EQ(o.machine.blaster.model, platform::BlasterModel::kSb16);
  EXPECT_EQ(o.machine.blaster.port, 0x240);
  EXPECT_EQ(o.machine.blaster.irq, 10);
  EXPECT_EQ(o.machine.dos_dir, "/tmp/x");
  EXPECT_TRUE(o.dir_given);
  EXPECT_EQ(o.machine.params, (std::vector<std::string>{"/fvga", "/dir"}));  // as typed
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.seconds, 12.5);
  EXPECT_TRUE(o.quiet);
}

TEST(CommandLine, DefaultsAreA386WithProAndVga) {
  ParsedOptions p = ParseCommandLine({});
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.options.machine.cpu, platform::CpuClass::k80386);
  EXPECT_EQ(p.options.machine.conventional_kb, 640u);
  EXPECT_TRUE(p.options.machine.vga);
  EXPECT_FALSE(p.options.machine.ems);
  EXPECT_EQ(p.options.machine.blaster.model, platform::BlasterModel::kPro);
  EXPECT_FALSE(p.options.dir_given);
  EXPECT_FALSE(p.options.seconds);
  EXPECT_FALSE(p.options.quiet);
}

TEST(CommandLine, ReadsRecordingsAndKeys) {
  ParsedOptions p = ParseCommandLine({"--record",        "out",          "--every", "3",
                                      "--shot",          "f10:a.png",    "--shot",  "f200:b.png",
                                      "--video",         "v.mp4",        "--wav",   "s.wav",
                                      "--keys",          "1:Enter",      "--scale", "3",
                                      "--integer-scale", "--fullscreen", "--mute",  "--exit"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(o.record_dir, "out");
  EXPECT_EQ(o.every, 3);
  ASSERT_EQ(o.shots.size(), 2u);
  EXPECT_EQ(o.shots[1].first, 200);
  EXPECT_EQ(o.shots[1].second, "b.png");
  EXPECT_EQ(o.video, "v.mp4");
  EXPECT_EQ(o.wav, "s.wav");
  EXPECT_EQ(o.keys.size(), 2u);
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.integer_scale && o.fullscreen && o.mute && o.exit_at_end);
}

TEST(CommandLine, ReadsTheVideosShape) {
  struct Case {
    std::vector<std::string> args;
    int width, height, fps;  // fps 0: the machine's own rate
  } cases[] = {{{}, 1440, 1080, 0},
               {{"--video-size", "1920x1440", "--video-fps", "60"}, 1920, 1440, 60},
               {{"--video-fps", "70"}, 1440, 1080, 0},
               {{"--video-size", "640x480", "--video-fps", "50"}, 640, 480, 50}};
  for (const Case& c : cases) {
    ParsedOptions p = ParseCommandLine(c.args);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.video_settings.width, c.width);
    EXPECT_EQ(p.options.video_settings.height, c.height);
    EXPECT_EQ(p.options.video_settings.fps, c.fps);
  }
}

// --sound-output is the window's sound and the video's; the card's output stage unless
// asked otherwise.
TEST(CommandLine, ReadsTheSoundOutput) {
  struct Case {
    std::vector<std::string> args;
    SoundOutput mode;
  } cases[] = {{{}, SoundOutput::kCard},
               {{"--sound-output", "clean"}, SoundOutput::kClean},
               {{"--sound-output", "linear"}, SoundOutput::kLinear},
               {{"--sound-output", "linear", "--sound-output", "card"}, SoundOutput::kCard}};
  for (const Case& c : cases) {
    ParsedOptions p = ParseCommandLine(c.args);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.sound_output, c.mode);
    EXPECT_EQ(p.options.video_settings.sound_output, c.mode);
  }
}

TEST(CommandLine, RenderModuleTakesTheRestOfTheLine) {
  ParsedOptions p = ParseCommandLine(
      {"--render-module", "M.MOD", "--rate", "22000", "--seconds", "3", "-o", "x.wav"});
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.options.render_module);
  EXPECT_EQ(
      p.options.render_module_args,
      (std::vector<std::string>{"M.MOD", "--rate", "22000", "--seconds", "3", "-o", "x.wav"}));
  EXPECT_FALSE(p.options.seconds);  // its --seconds is the renderer's
}

TEST(CommandLine, ReadsTheProcessorAsClassAndClock) {
  struct Case {
    const char* arg;
    platform::CpuClass cls;
    int mhz;  // 0: the class's usual clock
  };
  for (const Case& c :
       {Case{"286:12", platform::CpuClass::k80286, 12},
        Case{"386:33", platform::CpuClass::k80386, 33},
        Case{"486:66", platform::CpuClass::k80486, 66},
        Case{"486:200", platform::CpuClass::k80486, 200},
        Case{"286:1", platform::CpuClass::k80286, 1}, Case{"286", platform::CpuClass::k80286, 0},
        Case{"8086", platform::CpuClass::k8086, 0}}) {
    ParsedOptions p = ParseCommandLine({"--cpu", c.arg, "--cpu-stats"});
    ASSERT_EQ(p.error, "") << c.arg;
    EXPECT_EQ(p.options.machine.cpu, c.cls) << c.arg;
    EXPECT_EQ(p.options.machine.cpu_mhz, c.mhz) << c.arg;
    EXPECT_TRUE(p.options.cpu_stats);
  }
}

TEST(CommandLine, RefusesBadValues) {
  const std::vector<std::vector<std::string>> cases = {
      {"--cpu", "586"},
      {"--cpu", "286:0"},
      {"--cpu", "286:201"},
      {"--cpu", "386:12.5"},
      {"--cpu", "386:"},
      {"--cpu", ":33"},
      {"--cpu", "486:0066"},
      {"--cpu"},
      {"--memory", "20"},
      {"--memory", "1000"},
      {"--memory", "2x"},
      {"--blaster", "gus:220:5"},
      {"--seconds", "0"},
      {"--seconds", "x"},
      {"--video-size", "1441x1080"},  // 4:2:0 takes even sizes only
      {"--video-size", "1440"},
      {"--video-size", "16x16"},
      {"--video", "show.webm"},  // a container that is not written
      {"--video", "show.avi"},
      {"--video", "show.mov"},
      {"--video", "show"},
      {"--video-fps", "0"},
      {"--video-fps", "71"},
      {"--video-fps", "59.94"},
      {"--every", "0"},
      {"--sound-output", "hifi"},
      {"--sound-output"},
      {"--scale", "0"},
      {"--shot", "10:a.png"},
      {"--shot", "f10"},
      {"--keys", "1:Nokey"},
      {"--frobnicate"},
      {"DIR"},
  };
  for (const auto& c : cases) EXPECT_NE(ParseCommandLine(c).error, "") << c[0];
}

TEST(CommandLine, HelpNamesEveryOption) {
  std::string help = HelpText();
  for (const char* opt : {"--cpu",
                          "--memory",
                          "--no-vga",
                          "--ems",
                          "--blaster",
                          "--dir",
                          "--headless",
                          "--keys",
                          "--seconds",
                          "--record",
                          "--every",
                          "--shot",
                          "--video",
                          "--wav",
                          "--render-module",
                          "--scale",
                          "--integer-scale",
                          "--fullscreen",
                          "--mute",
                          "--exit",
                          "--help",
                          "--version",
                          "124",
                          "CtrlBreak",
                          "--video-size",
                          "--video-fps",
                          "Shift+F12",
                          "32x32 to 7680x4320",
                          "--cpu-stats",
                          "--sound-output"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace qor::frontend
