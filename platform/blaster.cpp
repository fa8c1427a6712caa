// The Sound Blaster's DSP and mixer ports; the output engine is in blaster_output.cpp.
#include "platform/blaster.h"

#include "platform/machine.h"

namespace qor::platform {

namespace {
constexpr std::uint16_t kMixerIndex = 0x04;
constexpr std::uint16_t kMixerData = 0x05;
constexpr std::uint16_t kReset = 0x06;
constexpr std::uint16_t kReadData = 0x0A;
constexpr std::uint16_t kWrite = 0x0C;
constexpr std::uint16_t kReadStatus = 0x0E;

constexpr std::uint8_t kOutputControl = 0x0E;
constexpr std::uint8_t kStereoBit = 0x02;
constexpr std::uint8_t kFilterOffBit = 0x20;

// Argument bytes that follow each DSP command.
std::size_t ArgumentCount(std::uint8_t command) {
  switch (command) {
    case 0x10:  // direct output
    case 0x40:  // time constant
    case 0xE0:  // identification
    case 0xE4:  // test register
      return 1;
    case 0x14:  // 8-bit single cycle
    case 0x16:
    case 0x17:
    case 0x24:  // 8-bit input
    case 0x41:  // output rate (DSP 4)
    case 0x42:
    case 0x48:  // block length
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x80:  // silence
      return 2;
    default:
      return command >= 0xB0 && command <= 0xCF ? 3 : 0;  // DSP 4 programmed output
  }
}
}  // namespace

Blaster::Blaster(Machine& m, BlasterConfig config) : m_(m), config_(config) {
  if (config_.model == BlasterModel::kNone) return;
  m_.ports().Map(config_.port, static_cast<std::uint16_t>(config_.port + 0x0F), this);
  m_.dma().Attach(kDmaChannel, this);
}

Blaster::~Blaster() {
  if (config_.model == BlasterModel::kNone) return;
  m_.ports().Unmap(config_.port, static_cast<std::uint16_t>(config_.port + 0x0F));
}

bool Blaster::HasMixer() const {
  return config_.model == BlasterModel::kPro || config_.model == BlasterModel::kSb16;
}

bool Blaster::Ready() const {
  return !reset_high_ && m_.Now() >= ready_at_ && !high_speed_;
}

std::uint8_t Blaster::In(std::uint16_t port) {
  CatchUp(m_.Now());
  switch (port - config_.port) {
    case kMixerData:
      return HasMixer() ? mixer_[mixer_index_] : 0xFF;
    case kReadData:
      return ReadData();
    case kWrite:
      return Ready() && m_.Now() >= busy_until_ ? 0x7F : 0xFF;
    case kReadStatus:
      AcknowledgeIrq();
      return read_buffer_.empty() ? 0x7F : 0xFF;
    default:
      return 0xFF;
  }
}

void Blaster::Out(std::uint16_t port, std::uint8_t value) {
  CatchUp(m_.Now());
  switch (port - config_.port) {
    case kMixerIndex:
      if (HasMixer()) mixer_index_ = value;
      break;
    case kMixerData:
      if (HasMixer()) WriteMixer(value);
      break;
    case kReset:
      WriteReset(value);
      break;
    case kWrite:
      WriteCommand(value);
      break;
    default:
      break;
  }
}

Time Blaster::NextChange(std::uint16_t port, Time now) {
  switch (port - config_.port) {
    case kWrite:
      // Busy ends at busy_until_; every other change comes with an event or a write.
      return busy_until_ > now ? busy_until_ : Scheduler::kNever;
    case kReadStatus:
      return Scheduler::kNever;  // data arrive only with an event or a write
    default:
      return now;
  }
}

void Blaster::WriteReset(std::uint8_t value) {
  if (value & 1) {
    reset_high_ = true;
    AbortBlock();
    read_buffer_.clear();
    in_command_ = false;
    speaker_ = config_.model == BlasterModel::kSb16;
    irq_high_ = false;
    left_next_ = true;
    if (reset_event_) m_.sched().Cancel(reset_event_);
    if (irq_event_) m_.sched().Cancel(irq_event_);
    reset_event_ = irq_event_ = 0;
    return;
  }
  if (!reset_high_) return;
  reset_high_ = false;
  ready_at_ = m_.Now() + kResetDelay;
  reset_event_ = m_.sched().At(ready_at_, [this] {
    reset_event_ = 0;
    read_buffer_.push_back(0xAA);
  });
}

void Blaster::WriteCommand(std::uint8_t value) {
  if (!Ready()) return;  // in reset or busy with a high-speed block: the byte is lost
  busy_until_ = m_.Now() + kBusyTime;
  if (!in_command_) {
    command_ = value;
    args_.clear();
    args_needed_ = ArgumentCount(value);
    in_command_ = true;
  } else {
    args_.push_back(value);
  }
  if (args_.size() == args_needed_) {
    in_command_ = false;
    RunCommand();
  }
}

void Blaster::RunCommand() {
  auto length = [this] { return static_cast<std::uint16_t>(args_[0] | (args_[1] << 8)); };
  bool later_card = config_.model != BlasterModel::kSb2;
  switch (command_) {
    case 0xD1:
      speaker_ = true;
      break;
    case 0xD3:
      speaker_ = config_.model == BlasterModel::kSb16;
      break;
    case 0xE1:
      switch (config_.model) {
        case BlasterModel::kSb2:
          read_buffer_.insert(read_buffer_.end(), {2, 1});
          break;
        case BlasterModel::kPro:
          read_buffer_.insert(read_buffer_.end(), {3, 2});
          break;
        default:
          read_buffer_.insert(read_buffer_.end(), {4, 5});
          break;
      }
      break;
    case 0x40:
      time_constant_ = args_[0];
      break;
    case 0x14:
      StartBlock(std::uint32_t{length()} + 1, false);
      break;
    case 0x48:
      block_length_ = length();
      break;
    case 0x91:
      if (later_card) StartBlock(std::uint32_t{block_length_} + 1, true);
      break;
    case 0xF2:
      if (irq_event_) break;
      irq_event_ = m_.sched().After(kIrqTestDelay, [this] {
        irq_event_ = 0;
        RaiseIrq();
      });
      break;
    default:
      break;
  }
}

std::uint8_t Blaster::ReadData() {
  if (!read_buffer_.empty()) {
    last_read_ = read_buffer_.front();
    read_buffer_.pop_front();
  }
  return last_read_;
}

void Blaster::RaiseIrq() {
  if (irq_high_) return;  // the line is still up: no new edge
  irq_high_ = true;
  if (config_.irq >= 0 && config_.irq < 8) m_.pic().Raise(config_.irq);
}

void Blaster::AcknowledgeIrq() {
  if (!irq_high_) return;
  irq_high_ = false;
  // A request the controller has not taken yet falls with the line.
  if (config_.irq >= 0 && config_.irq < 8) m_.pic().Lower(config_.irq);
}

int Blaster::OutputLowpassHz(BlasterModel model, int rate, bool filter_off) {
  switch (model) {
    case BlasterModel::kSb2:
      return 4800;
    case BlasterModel::kPro:
      return filter_off ? 0 : 3200;
    case BlasterModel::kSb16:
      return rate / 2;
    default:
      return 0;
  }
}

void Blaster::WriteMixer(std::uint8_t value) {
  // What has played so far went through the Pro's filter as it was set.
  const std::uint8_t control = mixer_index_ == 0x00             ? 0
                               : mixer_index_ == kOutputControl ? value
                                                                : mixer_[kOutputControl];
  if (config_.model == BlasterModel::kPro && ((control ^ mixer_[kOutputControl]) & kFilterOffBit))
    FlushAudio();
  if (mixer_index_ == 0x00) {  // mixer reset
    mixer_.fill(0);
    left_next_ = true;
    return;
  }
  if (mixer_index_ == kOutputControl && ((mixer_[kOutputControl] ^ value) & kStereoBit)) {
    left_next_ = true;
  }
  mixer_[mixer_index_] = value;
}

}  // namespace qor::platform
