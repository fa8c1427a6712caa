// The whole program: one state object per module, all living as long as the program.
// Modules reach each other through it, as the original's units reached each other's
// variables; nothing of it is at file scope, so every run builds a fresh one. The
// interrupt handlers its modules register go with it, even when the host stopped the
// machine before the program could put its vectors back.
#pragma once

#include "archive/archive.h"
#include "control/control.h"
#include "platform/machine.h"
#include "player/module_player.h"
#include "player/probe.h"
#include "setup/setup.h"
#include "sound/blaster_detect.h"
#include "sound/dma_output.h"
#include "sound/music.h"
#include "video/frame_sequence.h"
#include "video/main_part.h"
#include "video/path_water.h"
#include "video/raster.h"
#include "video/scroller.h"
#include "video/title.h"
#include "video/vga_layer.h"

namespace qor {

class Program {
 public:
  explicit Program(platform::Machine& machine) : m(machine) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Machine& m;
  // Before every module: the last to go, once none of them is left to be called.
  platform::HandlerScope handlers{m};
  VgaLayer vga{*this};
  Archive archive{*this};
  Setup setup{*this};
  BlasterProbe probe{*this};
  ModulePlayer player{*this};
  BlasterDetect detect{*this};
  DmaOutput output{*this};
  Music music{*this};
  TitleScreen title{*this};
  FrameSequence frames{*this};
  MainPart main_part{*this};
  Raster raster{*this};
  PathWater path{*this};
  Scroller scroller{*this};
  Control control{*this};
};

}  // namespace qor
