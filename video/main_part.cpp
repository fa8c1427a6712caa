#include "video/main_part.h"

#include <array>

#include "control/program.h"
#include "platform/dos.h"
#include "video/pc_ports.h"
#include "video/show_data.h"

namespace qor {

namespace {
using namespace pc;
}  // namespace

MainPart::MainPart(Program& p) : p_(p) {}

bool MainPart::DeleteShown() {
  return p_.m.In(kKeyboardData) == kDeleteReleased;
}

bool MainPart::PrepareMainPart() {
  p_.m.MarkStage("loading");
  auto& vga = p_.vga;
  auto& raster = p_.raster;
  raster.RasterState = 0;
  raster.PaletteUploadOn = 0;
  raster.PaletteUploadStart = 0;
  raster.PaletteUploadCount = 0;
  p_.path.WaterPhase = 0;
  raster.PendingPalette.fill(0);
  SplitLine = p_.control.SpeedMode == 1 ? 283 : 319;

  p_.path.BuildPathTables();
  raster.WatchdogCount = 0;
  raster.AbortShow = 0;
  OldTimerVector = p_.m.dos().GetVector(kTimerIrqVector);

  vga.SetGraphicsMode();
  vga.BlackPalette();
  vga.SelectPlanarAddressing();
  vga.ClearVideoMemory();
  vga.SelectChainedAddressing();

  if (!p_.title.RunTitleScreen()) return false;
  if (p_.frames.RunFrameSequence() == FrameSequence::DeletePressed) return false;
  p_.m.MarkStage("loading");

  vga.BlackPalette();
  vga.SelectPlanarAddressing();
  vga.ClearVideoMemory();

  u16 picture = vga.AllocBytes(PictureBytes);
  if (picture == VgaLayer::AllocFailed) return false;
  PictureBuffer = picture;
  p_.m.mem().Fill({PictureBuffer, 0}, PictureBytes, 0);
  p_.m.ChargeFill(PictureBytes);

  // The scroller's colours show at once; the picture's stay black until the fade-in.
  vga.SetDacBlock(1, 143, FontPalette);
  vga.SetDacBlock(239, 48, AccentPalette);

  if (!UploadMainPicture()) return false;

  u16 font = vga.AllocBytes(FontBytes);
  if (font == VgaLayer::AllocFailed) return false;
  FontBuffer = font;
  p_.archive.LoadResource("FONT    ", {FontBuffer, 0}, FontBytes);

  p_.control.StartShowMusic();
  raster.CalibrateRaster();
  raster.InstallRasterInterrupt();
  p_.scroller.ResetScroller();
  vga.SelectAllPlanes();
  return true;
}

bool MainPart::UploadMainPicture() {
  auto& vga = p_.vga;
  auto& mem = p_.m.mem();
  p_.archive.LoadResource("QORPIC  ", {PictureBuffer, 0}, PictureBytes);
  if (DeleteShown()) return false;
  vga.SelectPlanarAddressing();
  vga.SelectAllPlanes();
  mem.Fill({kVideoSegment, 0}, 65535, 0);
  p_.m.ChargeFill(65535);
  std::array<u8, 80> row{};
  for (u8 plane = 0; plane < 4; ++plane) {
    if (plane > 0 && DeleteShown()) return false;
    vga.SelectPlane(plane);
    for (u16 i = 0; i < 200; ++i) {
      mem.CopyOut({PictureBuffer, static_cast<u16>(plane * PlaneBytes + i * 80)}, row);
      mem.CopyIn({kVideoSegment, static_cast<u16>((i + PictureFirstRow) * VirtualRowBytes)}, row);
      p_.m.ChargeMove(static_cast<std::int64_t>(row.size()));
    }
  }
  vga.SelectAllPlanes();
  if (DeleteShown()) return false;
  vga.SelectChainedAddressing();
  return true;
}

}  // namespace qor
