// The whole program on a fresh machine: start-up, the show's paths with their keys, the
// ending from every path and the closing page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/text_layer.h"
#include "testkit/program_rig.h"
#include "tests/show/show_rig.h"

namespace qor::show_test {
namespace {

namespace fs = std::filesystem;
using platform::Millis;

constexpr std::uint8_t kJ = 0x24;

// A stored configuration in `dir`: output 1 as given, speed mode as given; the setup's
// question is answered "use config" once its fades are over.
void StoreConfig(platform::Machine& m, const fs::path& dir, std::uint8_t speed_mode, bool sound) {
  std::string bytes = "TORVA Configuration File";
  const std::uint8_t device = sound ? 0 : 1;
  const std::uint16_t port = sound ? 0x000 : 0xFFF;
  for (int b : {11, int{device}, 1, port & 0xFF, port >> 8, 0xFF, 0x0F, 5, 60, int{speed_mode}})
    bytes += static_cast<char>(b);
  std::ofstream(dir / "!QOR.CFG", std::ios::binary) << bytes;
  m.sched().At(Millis(2800), [&m] { m.kbc().Send(kJ); });
  m.sched().At(Millis(2820), [&m] { m.kbc().Send(scan::Released(kJ)); });
}

struct ProgramRun {
  explicit ProgramRun(std::uint8_t speed_mode = 0, bool sound = false,
                      platform::MachineConfig config = testkit::IdealProcessor())
      : rig(ShowResources(), std::move(config)) {
    StoreConfig(rig.m, rig.dir.path(), speed_mode, sound);
    original_timer = rig.m.Vector(8);
    original_mask = rig.m.In(0x21);
    // The show's first and last moments, by the display mode.
    rig.When([this] { return rig.m.vga().Mode() == 0x13; },
             [this] { graphics_from = rig.Frame(); });
  }
  // Runs ProgramStart to its end; the exit code (nothing if it returned or was stopped).
  std::optional<int> Run(double seconds = 120) {
    rig.m.StopAt(platform::Seconds(seconds), "too long");
    auto code = ExitCodeOf([this] { rig.p.control.ProgramStart(); });
    end_frame = rig.Frame();
    return code;
  }
  // Text row (1-based) as characters.
  std::string Row(int row, int from = 1, int width = 80) {
    std::string s;
    for (int col = from; col < from + width; ++col)
      s += static_cast<char>(
          rig.m.mem().Read8(0xB800, static_cast<std::uint16_t>(((row - 1) * 80 + col - 1) * 2)));
    return s;
  }
  std::uint8_t Attr(int row, int col) {
    return rig.m.mem().Read8(0xB800,
                             static_cast<std::uint16_t>(((row - 1) * 80 + col - 1) * 2 + 1));
  }
  void ExpectClosingPage() {
    const std::string top = "\xD5" + std::string(76, '\xCD') + "\xB8";
    const std::string bottom = "\xD4" + std::string(76, '\xCD') + "\xBE";
    EXPECT_EQ(Row(4, 1, 78), top);
    EXPECT_EQ(Row(11, 1, 78), bottom);
    for (int row = 5; row <= 10; ++row) {
      EXPECT_EQ(Row(row, 1, 1), "\xB3") << "row " << row;
      EXPECT_EQ(Row(row, 78, 1), "\xB3") << "row " << row;
      EXPECT_EQ(Row(row, 79, 2), "  ") << "row " << row << ": one row per box line";
    }
    EXPECT_EQ(Row(5, 34, 15), "TORVA QOR INTRO");
    EXPECT_EQ(Attr(5, 34), 0x1E);  // yellow on blue
    EXPECT_EQ(Attr(5, 2), 0x17);   // light grey on blue
    EXPECT_EQ(Row(6, 10, 62), Control::BannerLine);
    EXPECT_EQ(Attr(6, 10), 0x1F);  // white on blue
    EXPECT_EQ(Row(7, 27, 30), Control::BoardLine1);
    EXPECT_EQ(Row(8, 27, 30), Control::BoardLine2);
    EXPECT_EQ(Row(10, 2, 76), Control::BoxContact);
    EXPECT_EQ(Row(13, 1, 52), Control::CreditLines[0]);
    EXPECT_EQ(Row(14, 1, 65), Control::CreditLines[1]);
    EXPECT_EQ(Row(16, 1, 43), Control::AddressLines[0]);
    EXPECT_EQ(Row(17, 1, 78), Control::AddressLines[1]);
    EXPECT_EQ(Row(18, 1, 75), Control::AddressLines[2]);
    EXPECT_EQ(Attr(13, 1), 0x07);
    EXPECT_EQ(rig.m.text().WhereX(), 1);
    EXPECT_EQ(rig.m.text().WhereY(), 20);
  }
  // What every ending gives back: text mode, the timer at 18.2 Hz on its own vector,
  // the interrupt mask as found with the keyboard line open, the font block released.
  void ExpectMachineRestored() {
    EXPECT_EQ(rig.m.vga().Mode(), 0x03);
    EXPECT_EQ(rig.m.pit().Period(), 65536u);
    EXPECT_EQ(rig.m.Vector(8), original_timer);
    EXPECT_EQ(rig.m.In(0x21), original_mask & 0xFD);
    EXPECT_EQ(rig.p.main_part.FontBuffer, 0);
  }

  ShowRig rig;
  platform::FarPtr original_timer;
  std::uint8_t original_mask = 0;
  std::int64_t graphics_from = -1, end_frame = -1;
};

TEST(Program, CancelledSetupEndsBeforeTheShow) {
  ShowRig rig(ShowResources());
  rig.m.sched().At(Millis(2500), [&rig] { rig.m.kbc().Send(scan::kEsc); });
  rig.m.sched().At(Millis(2520), [&rig] { rig.m.kbc().Send(scan::Released(scan::kEsc)); });
  bool graphics = false;
  rig.When([&] { return rig.m.vga().Mode() == 0x13; }, [&] { graphics = true; });
  rig.m.StopAt(platform::Seconds(30), "too long");
  EXPECT_EQ(ExitCodeOf([&] { rig.p.control.ProgramStart(); }), 0);
  EXPECT_EQ(rig.p.setup.ShowCancelled, 1);
  EXPECT_FALSE(graphics);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      ASSERT_EQ(rig.m.mem().Read8(0xB800, static_cast<std::uint16_t>((row * 80 + col) * 2)), ' ')
          << "no closing page: row " << row + 1 << " column " << col + 1;
}

TEST(Program, DeleteDuringTheTitleSkipsToTheClosingPage) {
  ProgramRun run;
  auto& p = run.rig.p;
  run.rig.When([&p] { return p.title.TitleLevel >= 20; },
               [&run] {
                 run.rig.m.kbc().Send(scan::kDelete);
                 run.rig.m.kbc().Send(scan::Released(scan::kDelete));
               });
  EXPECT_EQ(run.Run(), 0);
  ASSERT_GE(run.graphics_from, 0);
  EXPECT_LT(run.end_frame - run.graphics_from, 30);
  EXPECT_EQ(p.frames.FrameBlock, 0);  // the frame sequence never ran
  EXPECT_EQ(p.main_part.PictureBuffer, 0);
  run.ExpectClosingPage();
  run.ExpectMachineRestored();
}

TEST(Program, SpaceHeldFromTheTitleRunsTheShortPath) {
  ProgramRun run;
  auto& p = run.rig.p;
  run.rig.When([&run] { return run.rig.m.vga().Mode() == 0x13; },
               [&run] { run.rig.m.kbc().Send(scan::kSpace); });
  EXPECT_EQ(run.Run(), 0);
  // Title 1 + 1 frames, one frame of the sequence (three display frames), the fade-in of
  // 257 frames (no music: no silent wait), one frame of the run loop and the two
  // fade-outs of 256 frames; besides, the set-up's retrace waits and the calibration.
  std::int64_t frames = run.end_frame - run.graphics_from;
  EXPECT_GE(frames, 2 + 3 + 257 + 1 + 512);
  EXPECT_LE(frames, 2 + 3 + 257 + 1 + 512 + 16);
  EXPECT_EQ(p.control.MusicOn, 0);
  EXPECT_EQ(p.control.ShowPicMask, 0xFE);  // only the timer line during the main part
  EXPECT_EQ(p.frames.FrameResult, FrameSequence::RanToEnd);
  for (std::size_t k = 0; k < 522; ++k) ASSERT_EQ(p.raster.PendingPalette[k], 0) << k;
  run.ExpectClosingPage();
  run.ExpectMachineRestored();
}

// A four-channel module of one empty pattern and no samples.
Bytes SilentModule() {
  Bytes mod(20 + 31 * 30, 0);
  mod.push_back(1);    // song length
  mod.push_back(127);  // restart
  mod.resize(mod.size() + 128, 0);
  for (char c : std::string("M.K.")) mod.push_back(static_cast<std::uint8_t>(c));
  mod.resize(mod.size() + 1024, 0);
  return mod;
}

TEST(Program, WithMusicTheMainIntroWaits513FramesAndOpensTheCardsLine) {
  auto resources = ShowResources();
  std::erase_if(resources, [](const auto& r) { return r.name == "MODULE"; });
  resources.push_back(Resource("MODULE", SilentModule()));
  ProgramRun run(0, true);
  pack::WriteFileBytes(run.rig.dir.path() / "!QOR.EXE", pack::BuildProgramFile(resources));
  auto& p = run.rig.p;
  run.rig.When([&run] { return run.rig.m.vga().Mode() == 0x13; },
               [&run] { run.rig.m.kbc().Send(scan::kSpace); });
  std::optional<std::uint8_t> mask_in_show;
  run.rig.When([&p] { return p.raster.PaletteUploadOn == 1; },
               [&] { mask_in_show = run.rig.m.In(0x21); });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(p.control.MusicOn, 1);
  EXPECT_EQ(p.control.SamplesPerFrame, p.setup.SamplingRate() / 70 + 10);
  EXPECT_EQ(p.control.ShowPicMask, 0xFF - 0x01 - (1 << p.detect.BlasterIrq));
  EXPECT_EQ(mask_in_show, p.control.ShowPicMask);
  // The short path of Space with the silent wait added; starting the music (loading,
  // the first block) and stopping it (the block in flight) take time of their own.
  std::int64_t frames = run.end_frame - run.graphics_from;
  EXPECT_GE(frames, 2 + 3 + 513 + 257 + 1 + 512);
  EXPECT_LE(frames, 2 + 3 + 513 + 257 + 1 + 512 + 60);
  run.ExpectClosingPage();
  run.ExpectMachineRestored();
}

TEST(Program, DeleteInTheMainPartEndsAtOnceWithoutFades) {
  struct Case {
    const char* what;
    bool music;
    std::function<bool(Program&)> when;
    bool fade_out;  // Esc first, Delete during the fade-out
  };
  const std::vector<Case> cases = {
      {"in the silent wait", true,
       [](Program& p) { return p.path.PathIndex > 100 && p.raster.PaletteUploadOn == 0; }, false},
      {"in the fade-in", false,
       [](Program& p) { return p.path.PathIndex > 100 && p.raster.PaletteUploadOn == 1; }, false},
      {"in the run loop", false, [](Program& p) { return p.path.PathIndex > 400; }, false},
      {"in the font fade-out", false, [](Program& p) { return p.path.PathIndex > 400; }, true},
  };
  for (const auto& c : cases) {
    ProgramRun run(1, c.music);
    if (c.music) {
      auto resources = ShowResources();
      std::erase_if(resources, [](const auto& r) { return r.name == "MODULE"; });
      resources.push_back(Resource("MODULE", SilentModule()));
      pack::WriteFileBytes(run.rig.dir.path() / "!QOR.EXE", pack::BuildProgramFile(resources));
    }
    auto& p = run.rig.p;
    std::int64_t deleted_at = 0;
    run.rig.SendAt(Millis(2900), scan::kEsc);  // title and frames at their shortest
    run.rig.When([&p] { return p.main_part.PictureBuffer != 0; },
                 [&run] { run.rig.m.kbc().Send(scan::Released(scan::kEsc)); });
    auto del = [&] {
      deleted_at = run.rig.Frame();
      run.rig.m.kbc().Send(scan::kDelete);
      run.rig.m.kbc().Send(scan::Released(scan::kDelete));
    };
    run.rig.When([&p, &c] { return c.when(p); },
                 [&] {
                   if (!c.fade_out) return del();
                   run.rig.m.kbc().Send(scan::kEsc);
                   run.rig.When([&p] { return p.raster.PendingPalette[0] < 40; }, del);
                 });
    EXPECT_EQ(run.Run(), 0) << c.what;
    ASSERT_GT(deleted_at, 0) << c.what;
    // No fades; with music the ending waits for the sound block in flight.
    EXPECT_LE(run.end_frame - deleted_at, c.music ? 80 : 3) << c.what;
    EXPECT_EQ(p.control.MusicOn, c.music ? 1 : 0) << c.what;
    run.ExpectClosingPage();
    run.ExpectMachineRestored();
  }
}

TEST(Program, EscInTheRunLoopFadesOutFontThenPicture) {
  ProgramRun run;
  auto& p = run.rig.p;
  // The brightest component of the picture's colours, and where it lands in the DAC.
  auto brightest = std::max_element(PicturePalette.begin(), PicturePalette.end());
  const auto k = static_cast<std::size_t>(brightest - PicturePalette.begin());
  const auto picture_colour = static_cast<std::uint8_t>(64 + k / 3);
  std::int64_t esc_at = 0;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> fades;  // font white, picture brightest
  run.rig.SendAt(Millis(2900), scan::kEsc);
  run.rig.When([&p] { return p.main_part.PictureBuffer != 0; },
               [&run] { run.rig.m.kbc().Send(scan::Released(scan::kEsc)); });
  run.rig.When([&p] { return p.path.PathIndex > 300; },
               [&] {
                 esc_at = run.rig.Frame();
                 run.rig.m.kbc().Send(scan::kEsc);
                 run.rig.EveryFrame([&](std::int64_t) {
                   fades.push_back({run.rig.m.vga().DacColour(1)[0],
                                    run.rig.m.vga().DacColour(picture_colour)[k % 3]});
                 });
               });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_GE(run.end_frame - esc_at, 512);
  EXPECT_LE(run.end_frame - esc_at, 516);
  ASSERT_GE(fades.size(), 500u);
  // The font colours fall in the first 256 frames while the picture's stand; then the
  // picture's fall. Levels drop by one every four frames.
  EXPECT_EQ(fades[2].first, FontPalette[0]);
  EXPECT_NEAR(fades[100].first, (255 - 100) / 4, 2);
  EXPECT_EQ(fades[100].second, *brightest);
  EXPECT_EQ(fades[262].first, 0);
  EXPECT_NEAR(fades[256 + 150].second, std::min(int{*brightest}, (255 - 150) / 4), 2);
  for (std::size_t i = 1; i < fades.size(); ++i) {
    ASSERT_LE(fades[i].first, fades[i - 1].first) << "frame " << i;
    ASSERT_LE(fades[i].second, fades[i - 1].second) << "frame " << i;
  }
  run.ExpectClosingPage();
}

// A failed load lasts for the run: with the title picture damaged, the title fades a
// black screen, the frame sequence is left out, the main picture stays black and the font
// is never loaded, so the scroller draws whatever its block held; the show still runs to
// its closing page.
TEST(Program, AFailedLoadSkipsEveryLaterLoadAndTheShowGoesOn) {
  ProgramRun run;
  auto& p = run.rig.p;
  const auto resources = ShowResources();
  Bytes file = pack::BuildProgramFile(resources);
  const auto dir = pack::ReadDirectory(file);
  const auto torva = std::find_if(dir.begin(), dir.end(),
                                  [](const auto& e) { return e.NameView() == "TORVA   "; });
  ASSERT_NE(torva, dir.end());
  const auto slot = static_cast<std::size_t>(torva - dir.begin());
  file[archive_format::kBaseOffset + 1 + archive_format::kEntrySize * slot + 16] ^= 1;  // check
  pack::WriteFileBytes(run.rig.dir.path() / "!QOR.EXE", file);
  int title_pixels = -1;
  run.rig.When([&p] { return p.title.TitleLevel >= 20; },
               [&] {
                 title_pixels = 0;
                 for (int plane = 0; plane < 4; ++plane)
                   for (std::uint16_t a = 0; a < 38720 / 4; ++a)
                     title_pixels += run.rig.m.vga().PlaneByte(plane, a) != 0;
               });
  std::optional<std::uint8_t> frames;
  Bytes picture(MainPart::PictureBytes), font(144);
  run.rig.When([&p] { return p.path.PathIndex > 100; },
               [&] {
                 frames = p.frames.FrameResult;
                 run.rig.m.mem().CopyOut({p.main_part.PictureBuffer, 0}, picture);
                 run.rig.m.mem().CopyOut({p.main_part.FontBuffer, 0}, font);
                 run.rig.m.kbc().Send(scan::kEsc);
               });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(p.archive.LoadFailed, 0xFFFF);
  EXPECT_EQ(title_pixels, 0);
  EXPECT_EQ(frames, FrameSequence::NotLoaded);
  EXPECT_EQ(picture, Bytes(MainPart::PictureBytes, 0));
  const auto font_input = std::find_if(resources.begin(), resources.end(),
                                       [](const auto& r) { return r.name == "FONT"; });
  ASSERT_NE(font_input, resources.end());
  EXPECT_NE(font, Bytes(font_input->data.begin(), font_input->data.begin() + 144));
  run.ExpectClosingPage();
  run.ExpectMachineRestored();
}

// A stop from the host (the time limit, Ctrl+C, a closed window) ends the program in
// the main part with nothing put back: the raster interrupt stands on the timer's vector
// and the timer's line is open. The program goes; the machine may still be run (a window
// that shows its last frames). Nothing of the gone program may run then: the vector
// leads to a bare IRET, which sends no end of interrupt, so the line stays in service.
TEST(Program, AStopInTheMainPartLeavesNoHandlerOfTheGoneProgram) {
  testkit::ProgramRig rig;
  rig.WriteFile("!QOR.EXE", pack::BuildProgramFile(ShowResources()));
  platform::Machine& m = *rig.machine;
  StoreConfig(m, rig.dir.path(), 1, false);  // speed mode 1: the split runs the water effect
  m.sched().At(Millis(2900), [&m] { m.kbc().Send(scan::kEsc); });  // the shortest path
  const platform::FarPtr timer_vector = m.Vector(8);
  m.StopAt(platform::Seconds(6), "time limit");
  EXPECT_THROW(rig.program->control.ProgramStart(), platform::MachineStop);
  ASSERT_NE(m.Vector(8), timer_vector) << "the stop came before the main part";
  ASSERT_EQ(m.pic().Imr() & 1, 0) << "the timer's line is masked";
  ASSERT_EQ(m.pic().Isr() & 1, 0) << "the stop came inside the raster interrupt";
  rig.program.reset();
  m.Spend(platform::Vga::FrameStart(3));
  EXPECT_EQ(m.pic().Isr() & 1, 1);
}

}  // namespace
}  // namespace qor::show_test
