// One module file from a fuzzer's input: loaded as the show loads it, then three seconds
// of mixing and sequencing (the pattern data runs jumps, breaks and every effect). The
// mixer may write only the part of output buffer A it fills, and unloading must give
// back every DOS block the loader took. Mono or stereo and the rate follow from the
// input's length, so that a corpus file is a plain module file.
#pragma once

#include <string>

#include "fuzz/fuzz_rig.h"
#include "platform/dos.h"

namespace qor::fuzz {

struct ModuleOutcome {
  int load_result = -1;  // LoadModule's result, or -1 when the program ended
  int exit_code = 0;
  std::string fault;
};

inline ModuleOutcome RunModuleCase(const std::uint8_t* data, std::size_t size) {
  Rig rig;
  rig.WriteFile("SONG.MOD", {data, size});
  auto& pl = rig.p.player;
  pl.PlayerInit();
  rig.p.probe.DspPort = 0x220;  // a card at a known port: no probe
  const bool stereo = (size & 1) != 0;
  rig.p.probe.StereoFlag = stereo ? 1 : 0;
  const std::uint16_t rate = (size & 2) ? 22050 : 8000;

  ModuleOutcome out;
  const std::uint16_t free_before = rig.m.dos().Allocate(0xFFFF).largest;
  try {
    out.load_result = pl.LoadModule("SONG.MOD", rate);
  } catch (const platform::ProgramExit& e) {
    out.exit_code = e.code;
    return out;
  }
  if (out.load_result != 0) return out;

  // Mixing takes the processor's time; with every interrupt line masked, the BIOS clock
  // does not tick meanwhile and only the mixer writes memory.
  rig.m.Out(0x21, 0xFF);
  const auto before = rig.Conventional();
  const std::uint16_t per_byte = stereo ? 2 : 1;
  const std::uint16_t chunk = static_cast<std::uint16_t>(pl.MixLength / per_byte / 2);
  std::uint32_t produced = 0;
  while (chunk != 0 && produced < 3u * rate) {
    pl.OutPos = pl.BufferOffset[0];
    pl.OutEnd = static_cast<std::uint16_t>(pl.OutPos + pl.MixLength);
    pl.BufferFull = 0;
    pl.CallMixerHook(chunk);
    produced += chunk;
  }
  const std::uint32_t buffer = pl.BufferPageSegment[0] * 16u + pl.BufferOffset[0];
  if (rig.ChangedOutside(before, buffer, pl.MixLength))
    out.fault = "mixing wrote outside the output buffer";
  pl.UnloadModule();
  if (rig.m.dos().Allocate(0xFFFF).largest != free_before) out.fault = "DOS blocks left allocated";
  return out;
}

}  // namespace qor::fuzz
