// A fresh machine and program with a module file in its DOS folder, for the player's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/program.h"
#include "platform/machine.h"
#include "testkit/program_rig.h"
#include "tests/player/module_writer.h"

namespace qor::testing {

class PlayerRig : public testkit::ProgramRig {
 public:
  explicit PlayerRig(platform::MachineConfig config = {});

  // Writes the module as SONG.MOD and loads it with a known card port (no probe).
  std::uint8_t Load(const ModuleWriter& w, std::uint16_t rate = 22050, bool stereo = false);

  // The step SetStep gives for `period`.
  std::uint16_t StepFor(std::uint16_t period) const;
  std::uint16_t Step(int channel) const;  // channel 1..4
  ChannelState& Channel(int channel) { return program->player.Channels[channel - 1]; }
  // Ticks until the next row has been read (the row tick included).
  void RunToRow();
  // The mixer's bytes for `count` samples (mono) or frames (stereo) from the current
  // buffer position; the buffer is reset first so it never fills.
  std::vector<std::uint8_t> Mix(std::uint16_t count);
};

}  // namespace qor::testing
