#include "tests/player/player_rig.h"

namespace qor::testing {

PlayerRig::PlayerRig(platform::MachineConfig config) : ProgramRig(std::move(config)) {
  program->player.PlayerInit();
}

std::uint8_t PlayerRig::Load(const ModuleWriter& w, std::uint16_t rate, bool stereo) {
  WriteFile("SONG.MOD", w.Bytes());
  program->probe.DspPort = 0x220;  // a known base port: no probe
  program->probe.StereoFlag = stereo ? 1 : 0;
  return program->player.LoadModule("SONG.MOD", rate);
}

std::uint16_t PlayerRig::StepFor(std::uint16_t period) const {
  return static_cast<std::uint16_t>(program->player.StepNumerator / period);
}

std::uint16_t PlayerRig::Step(int channel) const {
  const auto& ch = program->player.Channels[channel - 1];
  return static_cast<std::uint16_t>(ch.StepInt << 8 | ch.StepFrac);
}

void PlayerRig::RunToRow() {
  auto& pl = program->player;
  do pl.Tick();
  while (pl.TickCounter != pl.Speed);
}

std::vector<std::uint8_t> PlayerRig::Mix(std::uint16_t count) {
  auto& pl = program->player;
  pl.OutPos = pl.BufferOffset[0];
  pl.OutEnd = static_cast<std::uint16_t>(pl.OutPos + pl.MixLength);
  pl.BufferFull = 0;
  const std::uint16_t from = pl.OutPos;
  pl.CallMixerHook(count);
  std::vector<std::uint8_t> out(pl.OutPos - from);
  machine->mem().CopyOut(platform::FarPtr{pl.OutSegment, from}, out);
  return out;
}

}  // namespace qor::testing
