/*
 * Drives StartMusic and StopMusic through a whole program's life: a normal stop, a stop with an
 * idle card, failed starts and a program end in mid-show. The tests record vectors, interrupt
 * mask, timer and mixer state before the music starts and compare them afterwards, because the
 * music shares all of these with the rest of the machine. InstallShowTimer must come after the
 * song has started, as in the show, so that the stop has a foreign timer handler and rate to undo.
 */
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/pit.h"
#include "tests/sound/sound_rig.h"

namespace qor::sound_test {
namespace {

constexpr std::uint16_t kRate = 22000;

std::uint32_t Ticks(platform::Machine& m) {
  return m.mem().Read32(platform::Bios::kDataSegment, platform::Bios::kTickCountOffset);
}

// What the show does while the music plays: its own timer handler at a faster rate.
void InstallShowTimer(platform::Machine& m) {
  // This handler only acknowledges the interrupt and does not call the previous one, so the BIOS
  // tick count stands still while it is installed.
  m.dos().SetVector(8, m.RegisterHandler([&m] { m.Out(0x20, 0x20); }));
  // Channel 0, low byte then high byte, mode 3. The divisor is 0x1000 = 4096, so the timer fires
  // 16 times as often as with the usual 65536.
  m.Out(0x43, 0x36);
  m.Out(0x40, 0x00);
  m.Out(0x40, 0x10);
}

TEST(Music, StopWaitsForTheBlockInFlightAndPutsEverythingBack) {
  SoundRig rig(CardConfig(BlasterModel::kPro, 0x220, 5));
  platform::Machine& m = rig.m();
  const platform::FarPtr card_vector{0x1111, 0x0022};
  m.SetVectorRaw(0x0D, card_vector);
  m.Out(0x21, 0xB8);
  // Index and data port of the card's mixer: register 0x0E starts at 0x10, a bit the music must
  // keep. Starting in stereo adds 0x22, giving 0x32, and the stop has to bring back 0x10.
  m.Out(0x224, 0x0E);
  m.Out(0x225, 0x10);
  const platform::FarPtr timer = m.Vector(8);

  StartSong(rig, kRate, 5);
  EXPECT_EQ(m.pic().Imr(), 0x98) << "line 5 enabled, the rest as found";
  EXPECT_EQ(m.blaster().MixerRegister(0x0E), 0x32) << "stereo on, filter off";
  EXPECT_NE(m.Vector(0x0D), card_vector);
  InstallShowTimer(m);
  RunFrames(rig, 30, kRate, 1000);
  ASSERT_TRUE(m.blaster().Playing());

  // Opened only now, so that block starts from the playing phase are not logged and any transfer
  // found belongs to the stop.
  PortLog log(m, DmaAndDspPorts());
  const Time stop = m.Now();
  rig.p().music.StopMusic();
  EXPECT_FALSE(m.blaster().Playing());
  EXPECT_TRUE(log.Transfers(0x22C).empty()) << "no block started after the stop";
  EXPECT_LT(m.Now() - stop, platform::Millis(700)) << "ended with the block, not the full wait";

  EXPECT_EQ(m.Vector(0x0D), card_vector);
  EXPECT_EQ(m.Vector(8), timer);
  EXPECT_EQ(m.pic().Imr(), 0xB8);
  EXPECT_EQ(m.pit().Period(), 65536u);
  EXPECT_EQ(m.pit().Mode(), 3);
  EXPECT_EQ(m.blaster().MixerRegister(0x0E), 0x10);
  EXPECT_EQ(rig.p().player.ModuleLoaded, 0);
}

TEST(Music, StopWithTheCardIdleWaitsNineteenTicks) {
  SoundRig rig(CardConfig(BlasterModel::kSb2));
  StartSong(rig, kRate);
  InstallShowTimer(rig.m());
  // 100 frames at 50 samples mix 5000 samples, too few to refill a buffer before both queued
  // blocks have played out.
  RunFrames(rig, 100, kRate, 50);  // the mixer falls behind: A and B end, the card idles
  ASSERT_EQ(rig.p().output.DmaIdle, 1);
  const std::uint32_t before = Ticks(rig.m());
  rig.p().music.StopMusic();
  // With no block in flight, no block end can cut the wait short. The count can advance only once
  // the old timer handler is back, so 19 ticks, about a second, also show that the vector is
  // restored before the wait.
  EXPECT_EQ(Ticks(rig.m()) - before, 19u);
}

TEST(Music, FailuresPrintTheirMessageAndEndWithCodeZeroBeforeTouchingVectors) {
  struct Case {
    const char* what;
    BlasterModel model;
    std::uint16_t port;
    const char* name;
    std::uint8_t irq;
    std::uint32_t song_padding;  // SONG.MOD written when not 0xFFFFFFFF
    const char* message;
    bool text_mode;  // every message ends up readable on the text screen
  };
  constexpr std::uint32_t kNoFile = 0xFFFFFFFF;
  // Each row spoils one condition and keeps the others good, so the message identifies the check
  // that fired. 700000 bytes of padding exceed the 640 KB of conventional memory.
  const Case cases[] = {
      {"empty name", BlasterModel::kPro, 0x220, "", 7, 0,
       "An error occured : You didn't specify a MODFile!", true},
      {"no irq", BlasterModel::kPro, 0x220, "SONG", 0, 0,
       "An error occured : ... can't find the right IRQ!", true},
      {"no file", BlasterModel::kPro, 0x220, "SONG", 7, kNoFile,
       "An error occured : file not found!", true},
      {"too large", BlasterModel::kPro, 0x220, "SONG", 7, 700000,
       "An error occured : not enough memory to load module!", true},
      {"no card", BlasterModel::kNone, 0x220, "SONG", 7, 0,
       "An error occured : there seems to be no SOUNDBLASTER CARD installed in your system!", true},
      {"card at 0x270", BlasterModel::kPro, 0x270, "SONG", 7, 0,
       "An error occured : there seems to be no SOUNDBLASTER CARD installed in your system!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundRig rig(CardConfig(c.model, c.port, 7));
    platform::Machine& m = rig.m();
    if (c.song_padding != kNoFile) rig.WriteFile("SONG.MOD", SongBytes(c.song_padding));
    m.bios().SetVideoMode(0x13);
    const platform::FarPtr card = m.Vector(0x0F), timer = m.Vector(8);
    const std::uint8_t mask = m.pic().Imr();
    // No exit code is -1 here, so a StartMusic that returns normally fails the check for 0.
    int code = -1;
    try {
      rig.p().music.StartMusic(c.name, kRate, c.irq);
    } catch (const platform::ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_NE(rig.ScreenText().find(c.message), std::string::npos) << rig.ScreenText();
    EXPECT_EQ(m.bios().VideoMode(), c.text_mode ? 0x03 : 0x13);
    EXPECT_EQ(m.Vector(0x0F), card);
    EXPECT_EQ(m.Vector(8), timer);
    EXPECT_EQ(m.pic().Imr(), mask);
    EXPECT_EQ(rig.p().player.ModuleLoaded, 0);
  }
}

TEST(Music, ANameWithoutAPointGetsTheModExtension) {
  struct Case {
    const char* on_disk;
    const char* asked;
    bool loads;
  };
  const Case cases[] = {
      {"SONG.MOD", "SONG", true},
      {"SONG", "SONG", false},  // looked for as SONG.MOD
      {"!QOR.EXE", "!QOR.EXE", true},
      {"TUNE.X", "TUNE.X", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    SoundRig rig(CardConfig(BlasterModel::kSb2));
    rig.WriteFile(c.on_disk, SongBytes());
    bool ended = false;
    try {
      rig.p().music.StartMusic(c.asked, kRate, 7);
    } catch (const platform::ProgramExit&) {
      ended = true;
    }
    EXPECT_EQ(ended, !c.loads);
    EXPECT_EQ(rig.p().player.ModuleLoaded, c.loads ? 1 : 0);
  }
}

TEST(Music, ProgramEndDuringTheShowPutsTheTimerVectorBackAndChains) {
  SoundRig rig(CardConfig(BlasterModel::kPro));
  platform::Machine& m = rig.m();
  bool earlier_handler_ran = false;
  // Must be set before the song starts: the music's own exit handler then finds it as the previous
  // one and has to call it.
  m.dos().SetExitProc([&] { earlier_handler_ran = true; });
  const platform::FarPtr timer = m.Vector(8);
  StartSong(rig, kRate);
  InstallShowTimer(m);
  EXPECT_THROW(m.dos().Exit(0), platform::ProgramExit);
  EXPECT_EQ(m.Vector(8), timer);
  EXPECT_TRUE(earlier_handler_ran);
}

}  // namespace
}  // namespace qor::sound_test
