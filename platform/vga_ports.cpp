// The card's ports: index/data pairs of the sequencer (0x3C4), CRT controller (0x3D4)
// and graphics controller (0x3CE), the attribute controller's flip-flop on 0x3C0, the
// DAC (0x3C6..0x3C9), miscellaneous output and the input status registers.
#include "platform/vga.h"

namespace qor::platform {

namespace {
std::uint32_t Rgb(const std::uint8_t* c) {
  // 6-bit components widened to 8 bits the way a DAC's full scale maps: 63 -> 255.
  auto wide = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
  return (wide(c[0]) << 16) | (wide(c[1]) << 8) | wide(c[2]);
}
}  // namespace

void Vga::UpdateColour(std::uint8_t index) {
  rgb_[index] = Rgb(&dac_[index * 3u]);
}

std::uint8_t Vga::In(std::uint16_t port) {
  switch (port) {
    case 0x3C0:
      return static_cast<std::uint8_t>(attr_index_ | (palette_source_ ? 0x20 : 0));
    case 0x3C1:
      return attr_index_ < attr_.size() ? attr_[attr_index_] : 0;
    case 0x3C2:
      return 0x10;  // input status 0: switch sense (colour monitor)
    case 0x3C4:
      return seq_index_;
    case 0x3C5:
      return seq_index_ < seq_.size() ? seq_[seq_index_] : 0;
    case 0x3C6:
      return pel_mask_;
    case 0x3C7:
      return dac_state_;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9:
      return ReadDacData();
    case 0x3CC:
      return misc_;
    case 0x3CE:
      return gc_index_;
    case 0x3CF:
      return gc_index_ < gc_.size() ? gc_[gc_index_] : 0;
    case 0x3D4:
      return crtc_index_;
    case 0x3D5:
      return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0;
    case 0x3DA:
      return ReadStatus();
    default:
      return 0xFF;
  }
}

// A write that changes what the display shows counts in writes_ (see DrawSpan); index
// writes and writes of the value a register holds do not.
void Vga::Out(std::uint16_t port, std::uint8_t value) {
  CatchUp();
  auto set = [this](std::uint8_t& reg, std::uint8_t v) {
    if (reg != v) ++writes_;
    reg = v;
  };
  switch (port) {
    case 0x3C0:
      WriteAttr(value);
      break;
    case 0x3C2:
      set(misc_, value);
      break;
    case 0x3C4:
      seq_index_ = value;
      break;
    case 0x3C5:
      if (seq_index_ < seq_.size()) set(seq_[seq_index_], value);
      break;
    case 0x3C6:
      set(pel_mask_, value);
      break;
    case 0x3C7:
      dac_read_index_ = value;
      dac_read_step_ = 0;
      dac_state_ = 0x03;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_step_ = 0;
      dac_state_ = 0x00;
      break;
    case 0x3C9:
      WriteDacData(value);
      break;
    case 0x3CE:
      gc_index_ = value;
      break;
    case 0x3CF:
      if (gc_index_ < gc_.size()) set(gc_[gc_index_], value);
      break;
    case 0x3D4:
      crtc_index_ = value;
      break;
    case 0x3D5:
      WriteCrtc(crtc_index_, value);
      break;
    default:
      break;
  }
}

// With Vertical Retrace End bit 7 set, registers 0..7 are write-protected, except the
// line compare bit 8 in Overflow.
void Vga::WriteCrtc(std::uint8_t index, std::uint8_t value) {
  if (index >= crtc_.size()) return;
  if ((crtc_[0x11] & 0x80) && index <= 0x07) {
    if (index == 0x07)
      value = static_cast<std::uint8_t>((crtc_[0x07] & ~0x10) | (value & 0x10));
    else
      return;
  }
  if (crtc_[index] != value) ++writes_;
  crtc_[index] = value;
}

// The flip-flop alternates index and data; an index write also sets the palette
// address source (bit 5), which lets the display run. The palette registers take no
// writes while it is set.
void Vga::WriteAttr(std::uint8_t value) {
  if (!attr_data_next_) {
    attr_index_ = value & 0x1F;
    const bool source = (value & 0x20) != 0;
    if (source != palette_source_) ++writes_;
    palette_source_ = source;
  } else if (attr_index_ < attr_.size() && !(attr_index_ < 0x10 && palette_source_)) {
    if (attr_[attr_index_] != value) ++writes_;
    attr_[attr_index_] = value;
  }
  attr_data_next_ = !attr_data_next_;
}

// Three components per colour; the colour changes when its third arrives.
void Vga::WriteDacData(std::uint8_t value) {
  dac_latch_[static_cast<std::size_t>(dac_write_step_)] = value & 0x3F;
  if (++dac_write_step_ < 3) return;
  dac_write_step_ = 0;
  std::size_t at = dac_write_index_ * 3u;
  dac_[at] = dac_latch_[0];
  dac_[at + 1] = dac_latch_[1];
  dac_[at + 2] = dac_latch_[2];
  const std::uint32_t before = rgb_[dac_write_index_];
  UpdateColour(dac_write_index_);
  if (rgb_[dac_write_index_] != before) ++writes_;
  ++dac_write_index_;
}

std::uint8_t Vga::ReadDacData() {
  std::uint8_t v = dac_[dac_read_index_ * 3u + static_cast<std::size_t>(dac_read_step_)];
  if (++dac_read_step_ == 3) {
    dac_read_step_ = 0;
    ++dac_read_index_;
  }
  return v;
}

}  // namespace qor::platform
