// One setup run over a fuzzer's input: the configuration file's bytes (any length, or
// none, or a folder in its place so that saving fails) and a script of keys pressed while
// the setup runs. The run must end (by itself or by the keys running out), leave the
// keyboard and break vectors as found when it ends the program or returns, and leave
// !QOR.CFG either as it was or as exactly one 34-byte record.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_rig.h"
#include "platform/dos.h"

namespace qor::fuzz {

struct SetupOutcome {
  enum Kind { kReturned, kExit, kStopped } kind = kReturned;
  int exit_code = 0;
  std::uint8_t cancelled = 0;
  std::string fault;  // empty when every invariant held
};

// Layout of an input: byte 0 says what stands at !QOR.CFG (0 nothing, 1 a folder,
// n >= 2 a file of the next n - 2 bytes); then one byte per key: the low nibble picks the
// key (15 is Ctrl+Break), the high nibble the pause before it in steps of 40 ms.
inline SetupOutcome RunSetupCase(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  // Make and break sequences of the keys a script can press.
  struct Key {
    std::array<std::uint8_t, 3> make, brk;
    std::size_t n;
  };
  auto plain = [](std::uint8_t c) { return Key{{c}, {static_cast<std::uint8_t>(c | 0x80)}, 1}; };
  auto extended = [](std::uint8_t c) {
    return Key{{0xE0, c}, {0xE0, static_cast<std::uint8_t>(c | 0x80)}, 2};
  };
  const std::array<Key, 16> keys = {plain(0x01),    plain(0x1C),
                                    plain(0x24),    plain(0x31),
                                    extended(0x48), extended(0x50),
                                    extended(0x4B), extended(0x4D),
                                    extended(0x49), extended(0x51),
                                    plain(0x3B),    plain(0x3C),
                                    plain(0x4E),    plain(0x4A),
                                    plain(0x2D),    Key{{0x1D, 0xE0, 0x46}, {0xE0, 0xC6, 0x9D}, 3}};
  Input in(data, size);
  Rig rig;
  const fs::path cfg = rig.dir.path() / "!QOR.CFG";
  const std::uint8_t what = in.Byte();
  std::vector<std::uint8_t> stored;
  if (what == 1) {
    fs::create_directory(cfg);
  } else if (what >= 2) {
    auto bytes = in.Take(what - 2u);
    stored.assign(bytes.begin(), bytes.end());
    rig.WriteFile("!QOR.CFG", stored);
  }
  platform::Time at = platform::Millis(100);
  for (std::uint8_t b : in.Rest()) {
    at += platform::Millis(40) * (1 + (b >> 4));
    const Key& key = keys[b & 15];
    auto send = [&m = rig.m](const std::array<std::uint8_t, 3>& codes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) m.kbc().Send(codes[i]);
    };
    rig.m.sched().At(at, [send, key] { send(key.make, key.n); });
    rig.m.sched().At(at + platform::Millis(20), [send, key] { send(key.brk, key.n); });
  }
  // The probe and every fade (about 2 s each way) are over in 4 s; then the setup waits.
  rig.m.StopAt(at + platform::Seconds(4), "keys ran out");

  const platform::FarPtr int9 = rig.m.Vector(9), int1b = rig.m.Vector(0x1B);
  SetupOutcome out;
  try {
    rig.p.setup.RunSetup();
    out.cancelled = rig.p.setup.ShowCancelled;
  } catch (const platform::ProgramExit& e) {
    out.kind = SetupOutcome::kExit;
    out.exit_code = e.code;
  } catch (const platform::MachineStop&) {
    out.kind = SetupOutcome::kStopped;
  }
  if (out.kind != SetupOutcome::kStopped) {
    if (rig.m.Vector(9) != int9) out.fault = "keyboard vector left hooked";
    if (rig.m.Vector(0x1B) != int1b) out.fault = "break vector left hooked";
  }
  std::error_code ec;
  if (what == 1) {
    if (!fs::is_directory(cfg, ec)) out.fault = "folder at !QOR.CFG replaced";
  } else if (fs::is_regular_file(cfg, ec)) {
    std::ifstream f(cfg, std::ios::binary);
    std::vector<std::uint8_t> now{std::istreambuf_iterator<char>(f), {}};
    if (now != stored && now.size() != kDemoConfigSize) out.fault = "configuration file damaged";
  }
  return out;
}

}  // namespace qor::fuzz
