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

  mhz_ = config_.cpu_mhz > 0 ? config_.cpu_mhz : UsualMhz(config_.cpu);
  // An 8086 or 80286 has no virtual-8086 mode: there the manager drives an expanded
  // memory board and traps nothing.
  v86_ = config_.ems && (config_.cpu == CpuClass::k80386 || config_.cpu == CpuClass::k80486);
  for (auto [first, last] : {std::pair{0x00, 0x0F}, std::pair{0x80, 0x8F}, std::pair{0xC0, 0xDF},
                             std::pair{0x60, 0x60}, std::pair{0x64, 0x64}, std::pair{0x92, 0x92}})
    for (int p = first; p <= last; ++p) trapped_[static_cast<std::size_t>(p)] = true;

  pit_.Reset();
  bios_->Boot();
  dos_->Boot();
}

Machine::~Machine() = default;

std::uint8_t Machine::In(std::uint16_t port) {
  Settle();
  Trap(port);
  Step();
  std::uint8_t v = bus_.In(port);
  DeliverInterrupts();
  return v;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  Settle();
  Trap(port);
  Step();
  bus_.Out(port, value);
  DeliverInterrupts();
}

void Machine::OutW(std::uint16_t port, std::uint16_t value) {
  Settle();
  Trap(port);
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
  Settle();
  BeginWait();
  for (;;) {
    std::uint8_t v = In(port);
    if ((v & mask) == want) {
      EndWait();
      return v;
    }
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
  Settle();
  BeginWait();
  Time now = sched_.Now();
  Time next = sched_.NextEventTime();
  if (next != Scheduler::kNever && next > now + kPortCost) {
    Time steps = (next - now + kPortCost - 1) / kPortCost;
    sched_.SkipTo(now + (steps - 1) * kPortCost);
  }
  Step();
  DeliverInterrupts();
  EndWait();
}

void Machine::Spend(Time dt) {
  Settle();
  DeliverInterrupts();  // a request already pending is taken at once, not at the next event
  BeginWait();
  Time until = sched_.Now() + dt;
  while (sched_.Now() < until) {
    Time next = std::min(sched_.NextEventTime(), until);
    sched_.AdvanceTo(next);
    DeliverInterrupts();
  }
  EndWait();
}

void Machine::ChargeClocks(std::int64_t clocks) {
  if (clocks <= 0 || !config_.timed_work) return;
  // clocks * 10^6 / MHz picoseconds, the remainder carried to the next charge.
  const std::int64_t scaled = clocks * 1'000'000 + clock_remainder_;
  clock_remainder_ = scaled % mhz_;
  Busy(scaled / mhz_ + static_cast<Time>(mem_.TakeVideoAccesses()) * kVideoAccessCost);
}

void Machine::PayVideoBus() {
  const auto accesses = static_cast<Time>(mem_.TakeVideoAccesses());
  if (config_.timed_work) Busy(accesses * kVideoAccessCost);
}

void Machine::Busy(Time dt) {
  DeliverInterrupts();
  while (dt > 0) {
    const Time now = sched_.Now();
    const Time next = sched_.NextEventTime();
    const Time step = next - now < dt ? std::max<Time>(next - now, 0) : dt;
    sched_.AdvanceTo(now + step);
    dt -= step;
    // The handler's own time comes on top of the work: what is left of it follows.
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
    case CpuClass::k80486:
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
  Charge(Work::kSoftwareInt);
  RunHandler(Vector(n));
  if_ = saved;
}

void Machine::TakeInterrupts() {
  while (if_) {
    int line = pic_.Pending();
    if (line < 0) return;
    std::uint8_t vector = pic_.Acknowledge(line);
    if_ = false;
    Charge(Work::kInterrupt);
    RunHandler(Vector(vector));
    if_ = true;  // IRET restores the flags pushed with the interrupt
  }
}

// A handler's time is work, even when it interrupts a wait of the main program.
void Machine::RunHandler(FarPtr at) {
  struct Depth {
    Machine& m;
    bool was_waiting;
    explicit Depth(Machine& machine) : m(machine), was_waiting(machine.meter_.Waiting()) {
      if (was_waiting) m.meter_.Switch(m.Now(), false);
      ++m.handler_depth_;
    }
    ~Depth() {
      --m.handler_depth_;
      if (was_waiting) m.meter_.Switch(m.Now(), true);
    }
  } depth(*this);
  if (v86_) Charge(Work::kV86Reflect);
  CallFar(at);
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
