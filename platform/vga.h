// The VGA card: sequencer, CRT controller, graphics and attribute controllers, DAC and
// input status register on ports 0x3C0..0x3DA, four 64 KB planes behind the window at
// 0xA0000 and the colour text window at 0xB8000.
//
// Timing. The beam runs free from power-on on the machine clock, never reset by a mode
// change: 800 dots per line at 25.175 MHz (text mode's 900 dots at 28.322 MHz give the
// same line rate), 449 lines per frame (70.09 Hz, 17024 timer clocks). Dots 0..639 of
// lines 0..399 are the displayed area; vertical retrace covers lines 412 and 413. Input
// status 1 bit 0 is set whenever the beam is outside the displayed area (the display
// enable signal, inverted), bit 3 during vertical retrace; both are computed from the
// time, and NextChange tells wait loops the next edge so they can skip reads.
//
// Memory and fetch (the adapter model). Chain-4 CPU addressing puts offset A at plane
// A mod 4, plane address A div 4, for reads as for writes; planar addressing writes
// plane address q in every plane enabled by the Map Mask and reads the plane chosen by
// Read Map Select. The display fetches plane address C at character clock C, the bytes
// of all four planes giving four pixels, plane 0 leftmost, whatever the byte/word/
// doubleword setting: the show's screen layout is defined in plane addresses on this
// model, and its chained and planar phases must see one and the same picture.
//
// Scan-out. The start address is taken when a frame's first displayed line begins. At
// the end of the displayed part of each line (dot 640, where bit 0 rises) the row scan
// counter advances; when a character row is complete the row address moves on by
// 2 x Offset with the Offset in force at that moment (Offset 0 repeats the row). When
// the line counter equals Line Compare, the following lines restart at plane address 0,
// with pixel panning 0 if Attribute Mode Control bit 5 is set.
//
// Drawing by catch-up. Before any register, DAC or displayed-memory change takes effect,
// everything up to the beam's present dot is drawn with the old state, so changes made
// in mid-frame land exactly where the beam was. Frames are only drawn when the frame
// sink asks for their pixels; otherwise a change costs one test.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bus.h"
#include "platform/memory.h"
#include "platform/scheduler.h"
#include "platform/sinks.h"
#include "platform/time.h"

namespace qor::platform {

class Machine;

class Vga : public PortDevice, public VideoMemoryPort {
 public:
  // --- Beam timing ---------------------------------------------------------------------
  static constexpr std::int64_t kDotsPerLine = 800;
  static constexpr std::int64_t kDisplayDots = 640;
  static constexpr std::int64_t kLinesPerFrame = 449;
  static constexpr std::int64_t kDisplayLines = 400;
  static constexpr std::int64_t kRetraceStartLine = 412;
  static constexpr std::int64_t kRetraceEndLine = 414;  // first line after the retrace
  static constexpr std::int64_t kFrameDots = kDotsPerLine * kLinesPerFrame;

  struct Beam {
    std::int64_t frame;
    int line;  // 0..448
    int dot;   // 0..799
  };
  // Dots elapsed at time t, and the earliest time at which dot d has begun.
  static std::int64_t DotAt(Time t);
  static Time TimeOfDot(std::int64_t dot);
  static Beam BeamAt(Time t);
  // The time at which display frame k (counted from power-on) begins its first line.
  static Time FrameStart(std::int64_t k) { return TimeOfDot(k * kFrameDots); }

  explicit Vga(Machine& m);
  ~Vga() override;

  // BIOS mode set: loads the standard register tables of mode 3 or 0x13 and the
  // mode's default palette, clears the mode's memory.
  void SetMode(std::uint8_t mode);
  std::uint8_t Mode() const { return mode_; }
  // Frames from the next one on go to `sink` (the coming frame too while the beam is
  // outside the displayed area).
  void SetFrameSink(FrameSink* sink);

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  Time NextChange(std::uint16_t port, Time now) override;
  std::uint8_t VideoRead(std::uint32_t linear) override;
  void VideoWrite(std::uint32_t linear, std::uint8_t value) override;

  // --- Inspection (BIOS, tests, tools) --------------------------------------------------
  std::uint8_t CrtcReg(std::uint8_t i) const { return crtc_[i % crtc_.size()]; }
  std::uint8_t SeqReg(std::uint8_t i) const { return seq_[i % seq_.size()]; }
  std::uint8_t GcReg(std::uint8_t i) const { return gc_[i % gc_.size()]; }
  std::uint8_t AttrReg(std::uint8_t i) const { return attr_[i % attr_.size()]; }
  std::array<std::uint8_t, 3> DacColour(std::uint8_t i) const {
    return {dac_[i * 3u], dac_[i * 3u + 1], dac_[i * 3u + 2]};
  }
  std::uint8_t PlaneByte(int plane, std::uint16_t address) const {
    return planes_[static_cast<std::size_t>(plane & 3) * 0x10000 + address];
  }
  std::uint16_t LineCompare() const;

 private:
  // Ports (vga_ports.cpp)
  void WriteCrtc(std::uint8_t index, std::uint8_t value);
  void WriteAttr(std::uint8_t value);
  void WriteDacData(std::uint8_t value);
  std::uint8_t ReadDacData();
  std::uint8_t ReadStatus();
  void UpdateColour(std::uint8_t index);

  // Timing (vga_timing.cpp)
  void ArmFrameEnd(std::int64_t frame);
  void OnFrameEnd(std::int64_t frame);

  // Scan-out (vga_render.cpp, vga_text.cpp)
  void CatchUp() {
    if (!rendering_) return;
    Time now = NowTime();
    if (now == caught_up_at_) return;  // memory writes take no bus time: bursts draw once
    caught_up_at_ = now;
    CatchUpTo(DotAt(now));
  }
  Time NowTime() const;
  void CatchUpTo(std::int64_t dot);
  void LatchFrame(std::int64_t frame);
  void EndLine(int line);
  void DrawSpan(int line, int dot0, int dot1);
  // These draw pixels [x0, x1) at `out` and say whether any of them changed (DrawText
  // draws only).
  bool DrawPixels(std::uint32_t* out, int x0, int x1);
  bool DrawGraphics(std::uint32_t* out, int x0, int x1);
  void DrawText(std::uint32_t* out, int x0, int x1);
  bool FillSpan(std::uint32_t* out, int x0, int x1, std::uint32_t rgb);

  Machine& m_;
  std::uint8_t mode_ = 3;
  FrameSink* sink_ = nullptr;

  // Registers
  std::uint8_t misc_ = 0x67;
  std::uint8_t seq_index_ = 0, crtc_index_ = 0, gc_index_ = 0, attr_index_ = 0;
  std::array<std::uint8_t, 5> seq_{};
  std::array<std::uint8_t, 0x19> crtc_{};
  std::array<std::uint8_t, 9> gc_{};
  std::array<std::uint8_t, 0x15> attr_{};
  bool attr_data_next_ = false;  // the attribute flip-flop: false = index, true = data
  bool palette_source_ = true;   // attribute index bit 5: the display runs
  // DAC
  std::array<std::uint8_t, 768> dac_{};
  std::array<std::uint32_t, 256> rgb_{};  // dac_ as 0x00RRGGBB
  std::uint8_t pel_mask_ = 0xFF;
  std::uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  int dac_write_step_ = 0, dac_read_step_ = 0;
  std::array<std::uint8_t, 3> dac_latch_{};
  std::uint8_t dac_state_ = 0;  // port 0x3C7 read: 0 after a write index, 3 after a read index

  // Memory
  std::vector<std::uint8_t> planes_;  // 4 x 64 KB, plane p at p * 0x10000
  std::vector<std::uint8_t> text_;    // 0xB8000 window: character, attribute pairs

  // Scan-out state
  bool rendering_ = false;
  std::int64_t drawn_dot_ = 0;  // everything before this dot is drawn
  Time caught_up_at_ = -1;
  std::int64_t frame_number_ = -1;
  int frame_width_ = 720;
  bool frame_text_ = true;
  std::uint32_t row_address_ = 0;
  int row_scan_ = 0;
  bool below_split_ = false;
  std::vector<std::uint32_t> frame_;
  // Lines drawn once are not drawn again. A line shows what the state at its start and
  // its row counters give, if nothing is written while it is drawn (it is uniform). So a
  // line that begins with the state its last drawing began with (no write since: the
  // write count alone tells), with the same counters (and blink phases, where it shows
  // the cursor or blinking characters' dots), after a uniform drawing in the frame
  // before, keeps the pixels it has. And a graphics line that begins with the state and
  // row address of a uniform line above (a 256-colour row's second line) is a copy of
  // it. A write in mid-line ends the reuse from the beam on. Lines copied or drawn note
  // whether a pixel changed, so the sink learns exactly which lines are as in the frame
  // before.
  struct LineStart {
    std::uint64_t writes = 0;
    std::uint32_t row_address = 0;
    int row_scan = 0;
    bool below_split = false;
    std::uint8_t phases = 0;  // the cursor's and the blinking's
    friend bool operator==(const LineStart&, const LineStart&) = default;
  };
  struct LineDrawn {
    LineStart start;
    bool uniform = false;
    bool phased = false;             // shows the cursor or blinking characters' dots
    std::int64_t frame = INT64_MIN;  // never
  };
  enum class Reuse { kKept, kCopied, kDrawn };
  std::uint64_t writes_ = 0;              // writes that may change what is drawn
  LineStart line_start_{};                // of the line being drawn
  bool line_uniform_ = false;             // drawn so far from its start's state only
  bool line_follows_ = false;             // the frame holds the line of the frame before
  bool line_differs_ = false;             // a pixel changed
  bool line_phased_ = false;              // the cursor or a blinking character was drawn
  std::vector<std::uint32_t> text_line_;  // a text span, made before it goes to the frame
  Reuse line_reuse_ = Reuse::kDrawn;
  std::vector<LineDrawn> lines_ = std::vector<LineDrawn>(kDisplayLines);
  std::vector<std::uint8_t> repeats_;    // per line of the frame: copied from the line above
  std::vector<std::uint8_t> unchanged_;  // per line of the frame: kept from the frame before
};

}  // namespace qor::platform
