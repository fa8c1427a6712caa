// A fresh machine and program per test for the show: a DOS folder with a program file
// built from the test's own resources, keys sent on the running clock, a log of CRTC
// and attribute writes with the beam position of each, and frames grabbed as pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/program.h"
#include "platform/config.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "testkit/fixtures.h"
#include "tools/qorpack/archive_file.h"
#include "tools/qorpack/manifest.h"

namespace qor::show_test {

using Bytes = std::vector<std::uint8_t>;
using platform::Time;

namespace scan {
constexpr std::uint8_t kEsc = 1, kSpace = 57, kDelete = 0x53;
constexpr std::uint8_t Released(std::uint8_t make) {
  return static_cast<std::uint8_t>(make | 0x80);
}
}  // namespace scan

// One register write as the card saw it.
struct RegWrite {
  Time time;
  std::uint16_t port;  // 0x3D5 (CRTC data) or 0x3C0 (attribute)
  std::uint8_t index;  // CRTC index, or the attribute index the value went to
  std::uint8_t value;
  int line() const { return platform::Vga::BeamAt(time).line; }
  std::int64_t frame() const { return platform::Vga::BeamAt(time).frame; }
};

// Sits in front of the VGA on the CRTC and attribute ports and logs data writes.
class RegisterLog : public platform::PortDevice {
 public:
  explicit RegisterLog(platform::Machine& m) : m_(m), vga_(*m.ports().DeviceAt(0x3D4)) {
    m.ports().Map(0x3D4, 0x3D5, this);
    m.ports().Map(0x3C0, 0x3C0, this);
    m.ports().Map(0x3DA, 0x3DA, this);
  }
  std::uint8_t In(std::uint16_t port) override {
    if (port == 0x3DA) attr_data_next_ = false;
    return vga_.In(port);
  }
  void Out(std::uint16_t port, std::uint8_t v) override {
    if (port == 0x3D4) crtc_index_ = v;
    if (port == 0x3D5) writes.push_back({m_.Now(), port, crtc_index_, v});
    if (port == 0x3C0) {
      if (attr_data_next_)
        writes.push_back({m_.Now(), port, attr_index_, v});
      else
        attr_index_ = static_cast<std::uint8_t>(v & 0x1F);
      attr_data_next_ = !attr_data_next_;
    }
    vga_.Out(port, v);
  }
  Time NextChange(std::uint16_t port, Time now) override { return vga_.NextChange(port, now); }

  std::vector<RegWrite> Crtc(std::uint8_t index) const {
    std::vector<RegWrite> r;
    for (const auto& w : writes)
      if (w.port == 0x3D5 && w.index == index) r.push_back(w);
    return r;
  }
  std::vector<RegWrite> writes;

 private:
  platform::Machine& m_;
  platform::PortDevice& vga_;
  std::uint8_t crtc_index_ = 0, attr_index_ = 0;
  bool attr_data_next_ = false;
};

// Keeps the pixels of the frames asked for.
class FrameGrab : public platform::FrameSink {
 public:
  std::function<bool(std::int64_t)> want = [](std::int64_t) { return false; };
  bool WantsPixels(std::int64_t n) override { return want(n); }
  void OnFrame(const platform::FrameView& f) override {
    if (!f.rgb.empty() && want(f.number)) frames[f.number].assign(f.rgb.begin(), f.rgb.end());
  }
  std::map<std::int64_t, std::vector<std::uint32_t>> frames;  // 640 x 400, row by row
};

inline platform::MachineConfig ConfigFor(const testkit::TempDir& dir,
                                         platform::MachineConfig config) {
  config.dos_dir = dir.path();
  return config;
}

// Frame stream pieces: a frame of runs, and the end mark.
inline Bytes StreamFrame(std::uint16_t start, const std::vector<Bytes>& runs) {
  Bytes b{static_cast<std::uint8_t>(runs.size()), static_cast<std::uint8_t>(runs.size() >> 8),
          static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(start >> 8)};
  for (const auto& r : runs) b.insert(b.end(), r.begin(), r.end());
  return b;
}
inline Bytes EndMark() {
  return {0xFF, 0xFF};
}

// Large resources go in stored, so that building a rig stays quick.
inline pack::ResourceInput Resource(std::string name, Bytes data) {
  pack::ResourceInput r;
  r.name = std::move(name);
  r.compress = data.size() < 4096;
  r.data = std::move(data);
  return r;
}

// Every resource the show loads, small: a striped title, a one-frame-per-resource
// stream (frame k writes k + 1 into the word at offset 0), a grey palette, a picture
// whose pixel (x, y) is 64 + (x + y) mod 174, and a font whose glyphs are `glyph_groups`
// column groups wide.
inline std::vector<pack::ResourceInput> ShowResources(int glyph_groups = 2) {
  std::vector<pack::ResourceInput> r;
  Bytes title(320 * 121);
  for (std::size_t y = 0; y < 121; ++y)
    for (std::size_t x = 0; x < 320; ++x) title[y * 320 + x] = (y % 2) ? 20 : 40;
  r.push_back(Resource("TORVA", title));
  for (int k = 0; k < 6; ++k) {
    Bytes frame = StreamFrame(0, {{0x03, static_cast<std::uint8_t>(k + 1), 0}});
    if (k == 5) {
      Bytes end = EndMark();
      frame.insert(frame.end(), end.begin(), end.end());
    }
    r.push_back(Resource("QORROT" + std::to_string(k), frame));
  }
  Bytes rgb(768);
  for (std::size_t i = 0; i < 768; ++i) rgb[i] = static_cast<std::uint8_t>((i / 3) % 64);
  r.push_back(Resource("QORRGB", rgb));
  Bytes pic(64000);
  for (std::size_t p = 0; p < 4; ++p)
    for (std::size_t y = 0; y < 200; ++y)
      for (std::size_t j = 0; j < 80; ++j)
        pic[p * 16000 + y * 80 + j] = static_cast<std::uint8_t>(64 + (4 * j + p + y) % 174);
  r.push_back(Resource("QORPIC", pic));
  Bytes font(54000, 0);
  for (std::size_t g = 0; g < 375; ++g)
    for (std::size_t i = 0; i < 144; ++i)
      font[g * 144 + i] = static_cast<std::uint8_t>(1 + (g + i) % 47);
  for (std::size_t g = glyph_groups - 1; g < 375; g += glyph_groups) font[g * 144 + 143] = 255;
  r.push_back(Resource("FONT", font));
  r.push_back(Resource("MODULE", Bytes(64, 0)));
  return r;
}

struct ShowRig {
  // The stages' logic on an ideal processor unless a test asks for another machine.
  explicit ShowRig(std::optional<std::vector<pack::ResourceInput>> resources = ShowResources(),
                   platform::MachineConfig config = testkit::IdealProcessor())
      : m(ConfigFor(dir, std::move(config))), p(m), log(m) {
    if (resources) {
      pack::WriteFileBytes(dir.path() / "!QOR.EXE", pack::BuildProgramFile(*resources));
      p.archive.OpenArchive();
    }
    m.SetFrameSink(&grab);
  }

  // Sends a keyboard byte at time t.
  void SendAt(Time t, std::uint8_t byte) {
    m.sched().At(t, [this, byte] { m.kbc().Send(byte); });
  }
  // Runs `action` once, at the first check (every half millisecond) where `when` holds.
  void When(std::function<bool()> when, std::function<void()> action) {
    Poll(std::make_shared<Watch>(Watch{std::move(when), std::move(action)}));
  }
  // Calls fn(frame) at scan line `line` of every display frame from the next one on.
  void EveryFrame(std::function<void(std::int64_t)> fn, int line = 200) {
    auto f = std::make_shared<std::function<void(std::int64_t)>>(std::move(fn));
    ArmFrame(f, Frame() + 1, line);
  }
  std::int64_t Frame() const { return platform::Vga::BeamAt(m.Now()).frame; }

  struct Watch {
    std::function<bool()> when;
    std::function<void()> action;
  };
  void Poll(std::shared_ptr<Watch> w) {
    if (w->when()) {
      w->action();
      return;
    }
    m.sched().After(platform::Micros(500), [this, w] { Poll(w); });
  }

  void ArmFrame(std::shared_ptr<std::function<void(std::int64_t)>> f, std::int64_t k, int line) {
    Time at =
        platform::Vga::FrameStart(k) + platform::Vga::TimeOfDot(line * platform::Vga::kDotsPerLine);
    m.sched().At(at, [this, f, k, line] {
      (*f)(k);
      ArmFrame(f, k + 1, line);
    });
  }

  testkit::TempDir dir;
  platform::Machine m;
  Program p;
  RegisterLog log;
  FrameGrab grab;
};

// Runs fn; the exit code it ended the program with, or nothing when it returned.
template <typename Fn>
std::optional<int> ExitCodeOf(Fn&& fn) {
  try {
    fn();
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
  return std::nullopt;
}

}  // namespace qor::show_test
