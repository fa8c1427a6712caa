#include "platform/machine.h"

#include <algorithm>

#include "platform/bios.h"
#include "platform/blaster.h"
#include "platform/dma.h"
#include "platform/dos.h"
#include "platform/text_layer.h"
#include "platform/vga.h"

namespace qor::platform {

namespace {
// Host handlers live in the ROM area, where no program write can disturb them.
constexpr std::uint16_t kHandlerSegment = 0xF800;
}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      pit_(sched_, [this] { pic_.Raise(0); }),
      kbc_(sched_, [this] { pic_.Raise(1); }) {
  bus_.Map(0x20, 0x21, &pic_);
  bus_.Map(0x40, 0x43, &pit_);
  bus_.Map(0x60, 0x60, &kbc_);
  bus_.Map(0x64, 0x64, &kbc_);

  vga_ = std::make_unique<Vga>(*this);
  mem_.AttachVideo(vga_.get());
  bus_.Map(0x3C0, 0x3DF, vga_.get());

  dma_ = std::make_unique<Dma>(*this);
  blaster_ = std::make_unique<Blaster>(*this, config_.blaster);

  bios_ = std::make_unique<Bios>(*this);
  dos_ = std::make_unique<Dos>(*this);
  text_ = std::make_unique<TextLayer>(*this);

  pit_.Reset();
  bios_->Boot();
  dos_->Boot();
}

Machine::~Machine() = default;

std::uint8_t Machine::In(std::uint16_t port) {
  Step();
  std::uint8_t v = bus_.In(port);
  DeliverInterrupts();
  return v;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  Step();
  bus_.Out(port, value);
  DeliverInterrupts();
}

void Machine::OutW(std::uint16_t port, std::uint16_t value) {
  Step();
  bus_.Out(port, static_cast<std::uint8_t>(value));
  bus_.Out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
  DeliverInterrupts();
}

void Machine::OutString(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) Out(port, b);
}

void Machine::InString(std::uint16_t port, std::span<std::uint8_t> bytes) {
  for (auto& b : bytes) b = In(port);
}

std::uint8_t Machine::WaitPort(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
  PortDevice* dev = bus_.DeviceAt(port);
  for (;;) {
    std::uint8_t v = In(port);
    if ((v & mask) == want) return v;
    if (!dev) continue;
    // Skip the reads that cannot see a change: those before the device's next change
    // and before the next event (which may run an interrupt handler).
    Time now = sched_.Now();
    Time target = std::min(dev->NextChange(port, now), sched_.NextEventTime());
    if (target == Scheduler::kNever || target <= now + kPortCost) continue;
    Time reads = (target - now + kPortCost - 1) / kPortCost;  // reads until target
    if (reads > 1) sched_.SkipTo(now + (reads - 1) * kPortCost);
  }
}

void Machine::Idle() {
  Time now = sched_.Now();
  Time next = sched_.NextEventTime();
  if (next != Scheduler::kNever && next > now + kPortCost) {
    Time steps = (next - now + kPortCost - 1) / kPortCost;
    sched_.SkipTo(now + (steps - 1) * kPortCost);
  }
  Step();
  DeliverInterrupts();
}

void Machine::Spend(Time dt) {
  DeliverInterrupts();  // a request already pending is taken at once, not at the next event
  Time until = sched_.Now() + dt;
  while (sched_.Now() < until) {
    Time next = std::min(sched_.NextEventTime(), until);
    sched_.AdvanceTo(next);
    DeliverInterrupts();
  }
}

void Machine::Sti() {
  if_ = true;
  DeliverInterrupts();
}

void Machine::WriteFlags(std::uint16_t flags) {
  if_ = (flags & 0x0200) != 0;
  flags_ = flags;
  if (if_) DeliverInterrupts();
}

std::uint16_t Machine::ReadFlags() const {
  std::uint16_t f = static_cast<std::uint16_t>((flags_ & ~0x0200) | (if_ ? 0x0200 : 0) | 0x0002);
  switch (config_.cpu) {
    case CpuClass::k8086:
      return static_cast<std::uint16_t>(f | 0xF000);
    case CpuClass::k80286:
      return static_cast<std::uint16_t>(f & 0x0FFF);
    case CpuClass::k80386:
      return static_cast<std::uint16_t>(f & 0x7FFF);
  }
  return f;
}

FarPtr Machine::RegisterHandler(Handler fn) {
  FarPtr at{kHandlerSegment, next_handler_off_};
  next_handler_off_ = static_cast<std::uint16_t>(next_handler_off_ + 16);
  handlers_[at.Linear()] = RegisteredHandler{std::move(fn), handlers_registered_++};
  return at;
}

void Machine::RemoveHandler(FarPtr at) {
  handlers_.erase(at.Linear());
}

void Machine::RemoveHandlersFrom(std::uint64_t count) {
  std::erase_if(handlers_, [count](const auto& entry) { return entry.second.serial >= count; });
}

void Machine::CallFar(FarPtr target) {
  auto it = handlers_.find(target.Linear());
  if (it == handlers_.end()) return;
  Handler fn = it->second.fn;  // a handler may replace itself while it runs
  fn();
}

void Machine::SoftwareInt(std::uint8_t n) {
  bool saved = if_;
  if_ = false;
  CallFar(Vector(n));
  if_ = saved;
}

void Machine::TakeInterrupts() {
  while (if_) {
    int line = pic_.Pending();
    if (line < 0) return;
    std::uint8_t vector = pic_.Acknowledge(line);
    if_ = false;
    CallFar(Vector(vector));
    if_ = true;  // IRET restores the flags pushed with the interrupt
  }
}

void Machine::SetFrameSink(FrameSink* sink) {
  vga_->SetFrameSink(sink);
}
void Machine::SetAudioSink(AudioSink* sink) {
  blaster_->SetAudioSink(sink);
}

void Machine::StopAt(Time t, std::string reason) {
  sched_.At(t, [reason = std::move(reason)] { throw MachineStop{reason}; });
}

}  // namespace qor::platform
