// A fresh machine and program for the sound side's tests, with a small module file in
// the DOS folder and a port log that sees what the program writes to the card and the
// DMA controller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/program.h"
#include "platform/blaster.h"
#include "platform/dma.h"
#include "platform/machine.h"
#include "testkit/program_rig.h"

namespace qor::sound_test {

using platform::BlasterModel;
using platform::Time;

platform::MachineConfig CardConfig(BlasterModel model, std::uint16_t port = 0x220, int irq = 7);

// A four-channel module (31 instruments, "M.K."): instrument 1 a looping sawtooth that
// channel 1 plays from row 0 on; `padding` extra bytes of sample data make it large.
std::vector<std::uint8_t> SongBytes(std::uint32_t padding = 0);

struct SoundRig : testkit::ProgramRig {
  explicit SoundRig(platform::MachineConfig config);
  // The characters of the text screen, rows joined without breaks.
  std::string ScreenText();

  platform::Machine& m() { return *machine; }
  Program& p() { return *program; }
};

// Wraps the devices on some ports: records every write (and counts reads) and passes
// each access on.
class PortLog : public platform::PortDevice {
 public:
  struct Write {
    Time time;
    std::uint16_t port;
    std::uint8_t value;
  };
  // One DMA transfer as programmed between an unmask of channel 1 and the next mask,
  // with the DSP bytes written after it.
  struct Transfer {
    Time start = 0;  // time of the last DSP byte of the start sequence
    std::uint16_t address = 0;
    std::uint8_t page = 0;
    std::uint16_t count = 0;
    std::vector<std::uint8_t> dsp;
  };

  PortLog(platform::Machine& m, std::vector<std::uint16_t> ports);
  ~PortLog() override;

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  Time NextChange(std::uint16_t port, Time now) override;

  // Transfers parsed from the writes to 0x02, 0x03, 0x0A, 0x83 and the DSP port.
  std::vector<Transfer> Transfers(std::uint16_t dsp_port) const;

  std::vector<Write> writes;
  std::map<std::uint16_t, int> reads;

 private:
  platform::Machine& m_;
  std::map<std::uint16_t, platform::PortDevice*> inner_;
};

// Collects the card's output (the card's own tests check how chunks join).
class AudioLog : public platform::AudioSink {
 public:
  void OnAudio(Time start, platform::AudioFormat f, std::span<const std::uint8_t> samples) override;
  std::vector<std::uint8_t> bytes;
  platform::AudioFormat format;
};

// Starts the music from SONG.MOD as the show does (StartMusic, then one ServiceMusic
// with a budget of 32000).
void StartSong(SoundRig& rig, std::uint16_t rate, std::uint8_t irq = 7);
// Runs `frames` display frames of 1/70 s, each ending in ServiceMusic with the show's
// budget rate / 70 + 10 (or `budget` when given).
void RunFrames(SoundRig& rig, int frames, std::uint16_t rate, int budget = -1);

inline std::vector<std::uint16_t> DmaAndDspPorts(std::uint16_t base = 0x220) {
  return {0x02, 0x03, 0x0A, 0x83, static_cast<std::uint16_t>(base + 0x0C)};
}

}  // namespace qor::sound_test
