#include "tests/sound/sound_rig.h"

#include <gtest/gtest.h>

#include "testkit/text_screen.h"

namespace qor::sound_test {

platform::MachineConfig CardConfig(BlasterModel model, std::uint16_t port, int irq) {
  platform::MachineConfig c;
  c.blaster = platform::BlasterConfig{model, port, irq};
  return c;
}

std::vector<std::uint8_t> SongBytes(std::uint32_t padding) {
  constexpr std::uint16_t kWords = 1000;
  std::vector<std::uint8_t> f(1084 + 1024, 0);
  std::copy_n("SOUND TEST", 10, f.begin());
  std::uint8_t* header = &f[20];  // instrument 1
  header[22] = kWords >> 8;
  header[23] = kWords & 0xFF;
  header[25] = 64;           // volume
  header[28] = kWords >> 8;  // repeat length: the whole sample
  header[29] = kWords & 0xFF;
  f[950] = 1;  // song length
  std::copy_n("M.K.", 4, &f[1080]);
  // Row 0, channel 1: instrument 1 at period 428; rows 16 and 32: other pitches.
  auto note = [&](int row, std::uint16_t period) {
    std::uint8_t* n = &f[1084 + row * 16];
    n[0] = static_cast<std::uint8_t>(period >> 8);
    n[1] = static_cast<std::uint8_t>(period);
    n[2] = 0x10;
  };
  note(0, 428);
  note(16, 320);
  note(32, 214);
  for (int i = 0; i < 2 * kWords; ++i) f.push_back(static_cast<std::uint8_t>((i * 5) % 256 - 128));
  f.insert(f.end(), padding, 0);
  return f;
}

SoundRig::SoundRig(platform::MachineConfig config) : ProgramRig(std::move(config)) {
  program->player.PlayerInit();
}

std::string SoundRig::ScreenText() {
  std::string s;
  for (int row = 0; row < testkit::kTextRows; ++row) s += testkit::TextRow(m(), row);
  return s;
}

void AudioLog::OnAudio(Time, platform::AudioFormat f, std::span<const std::uint8_t> samples) {
  if (!bytes.empty()) {
    EXPECT_EQ(f, format);
  }
  format = f;
  bytes.insert(bytes.end(), samples.begin(), samples.end());
}

void StartSong(SoundRig& rig, std::uint16_t rate, std::uint8_t irq) {
  rig.WriteFile("SONG.MOD", SongBytes());
  rig.p().music.StartMusic("SONG", rate, irq);
  rig.p().music.MixBudget = 32000;
  rig.p().music.ServiceMusic();
}

void RunFrames(SoundRig& rig, int frames, std::uint16_t rate, int budget) {
  // Paced by the clock, as the show's frames are: the mixing's own time is part of each.
  platform::Time next = rig.m().Now();
  for (int i = 0; i < frames; ++i) {
    next += platform::kPicosPerSecond / 70;
    rig.m().Spend(next - rig.m().Now());
    rig.p().music.MixBudget = static_cast<std::uint16_t>(budget >= 0 ? budget : rate / 70 + 10);
    rig.p().music.ServiceMusic();
  }
}

PortLog::PortLog(platform::Machine& m, std::vector<std::uint16_t> ports) : m_(m) {
  for (std::uint16_t p : ports) {
    inner_[p] = m.ports().DeviceAt(p);
    m.ports().Map(p, p, this);
  }
}

PortLog::~PortLog() {
  for (auto [p, dev] : inner_) m_.ports().Map(p, p, dev);
}

std::uint8_t PortLog::In(std::uint16_t port) {
  ++reads[port];
  platform::PortDevice* d = inner_[port];
  return d ? d->In(port) : 0xFF;
}

void PortLog::Out(std::uint16_t port, std::uint8_t value) {
  writes.push_back(Write{m_.Now(), port, value});
  if (platform::PortDevice* d = inner_[port]) d->Out(port, value);
}

Time PortLog::NextChange(std::uint16_t port, Time now) {
  platform::PortDevice* d = inner_[port];
  return d ? d->NextChange(port, now) : platform::Scheduler::kNever;
}

std::vector<PortLog::Transfer> PortLog::Transfers(std::uint16_t dsp_port) const {
  std::vector<Transfer> out;
  Transfer t;
  int address_bytes = 0, count_bytes = 0;
  bool open = false;
  for (const Write& w : writes) {
    if (w.port == 0x02) {
      t.address =
          static_cast<std::uint16_t>(address_bytes++ == 0 ? w.value : t.address | (w.value << 8));
    } else if (w.port == 0x03) {
      t.count = static_cast<std::uint16_t>(count_bytes++ == 0 ? w.value : t.count | (w.value << 8));
    } else if (w.port == 0x83) {
      t.page = w.value;
    } else if (w.port == 0x0A && w.value == 1) {
      open = true;
      t.dsp.clear();
    } else if (w.port == 0x0A && w.value == 5) {
      if (open) out.push_back(t);
      open = false;
      address_bytes = count_bytes = 0;
    } else if (w.port == dsp_port && open) {
      t.dsp.push_back(w.value);
      t.start = w.time;
    }
  }
  if (open) out.push_back(t);
  return out;
}

}  // namespace qor::sound_test
