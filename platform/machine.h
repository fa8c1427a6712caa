// The emulated PC. A Machine owns its clock, its memory, its port bus and every device;
// the system's modules reach the hardware only through it, as a real-mode program
// reaches ports, memory and interrupts.
//
// Time: every port access costs one bus cycle (kPortCost) of machine time, every byte
// of video memory read or written one ISA memory cycle (kVideoAccessCost, paid at the
// next operation that moves the clock), and the program's own work the clocks it
// charges (Charge), at the processor's clock rate; wait loops on memory flags call Idle.
// Devices arm their events on the scheduler, and any pending, unmasked interrupt line is
// delivered between two platform operations while the interrupt flag is set, by calling
// the handler whose far address stands in the vector table; inside a charge the clock
// stops at every event, so an interrupt is taken at its due time and the charged work
// goes on after it. Handlers are host functions registered at far addresses of their
// own, so vectors can be read, saved, replaced, chained and restored like real ones.
//
// With an expanded memory manager (MachineConfig::ems) an 80386 or 80486 runs in
// virtual-8086 mode: every interrupt goes through the manager, which reflects it to the
// real-mode vector, and the ports the manager guards (the DMA controller, for its
// buffer translation, and the A20 gate's keyboard controller and port 0x92) trap to it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/bus.h"
#include "platform/config.h"
#include "platform/cpu_costs.h"
#include "platform/cpu_meter.h"
#include "platform/keyboard_controller.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/scheduler.h"
#include "platform/sinks.h"

namespace qor::platform {

class Bios;
class Dos;
class TextLayer;
class Vga;
class Blaster;
class Dma;

// Thrown by the DOS program end; carries the exit code to the host. Unwinds whatever the
// program was doing, interrupt handlers included, as a DOS program end would.
struct ProgramExit {
  int code;
};

// Thrown when the host stops the machine (time limit, window closed, Ctrl+C).
struct MachineStop {
  std::string reason;
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& Config() const { return config_; }

  // --- Ports -------------------------------------------------------------------------
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // A 16-bit OUT: low byte to `port`, high byte to `port + 1`, in one bus operation.
  void OutW(std::uint16_t port, std::uint16_t value);
  // REP OUTSB / REP INSB: one bus cycle per byte.
  void OutString(std::uint16_t port, std::span<const std::uint8_t> bytes);
  void InString(std::uint16_t port, std::span<std::uint8_t> bytes);
  // Reads `port` until (value & mask) == want and returns that value. Exactly the
  // timing of a loop of reads; reads that the device says cannot change are skipped.
  std::uint8_t WaitPort(std::uint16_t port, std::uint8_t mask, std::uint8_t want);

  // One pass of a wait loop on memory. Since only an interrupt handler can change such a
  // flag, the machine runs on in idle steps until an event has happened.
  void Idle();
  // Idle steps for a time span (a delay loop).
  void Spend(Time dt);

  // --- Processor ---------------------------------------------------------------------
  CpuClass Cpu() const { return config_.cpu; }
  int CpuMhz() const { return mhz_; }
  bool VirtualMode() const { return v86_; }
  // The program's work: `count` times the sequence of `w`, or a number of clocks. The
  // clock moves on by their time; interrupts fall due inside it and are taken there.
  void Charge(Work w, std::int64_t count = 1) { ChargeClocks(ClocksOf(w, count)); }
  void ChargeClocks(std::int64_t clocks);
  std::int64_t ClocksOf(Work w, std::int64_t count = 1) const {
    return std::int64_t{Cost(w).sum.For(config_.cpu)} * count;
  }
  // A block move (REP MOVSW) or fill (REP STOSW) of `bytes`, a byte rounded up to a word.
  void ChargeMove(std::int64_t bytes) {
    ChargeClocks(ClocksOf(Work::kMoveBlock) + ClocksOf(Work::kMoveWord, (bytes + 1) / 2));
  }
  void ChargeFill(std::int64_t bytes) {
    ChargeClocks(ClocksOf(Work::kFillBlock) + ClocksOf(Work::kFillWord, (bytes + 1) / 2));
  }
  // Processor time that the program spends working (not waiting), with the stops at
  // every event that a charge makes.
  void Busy(Time dt);

  // The processor's share of each display frame, per stage of the program's run.
  void MarkStage(std::string_view name) { meter_.BeginStage(Now(), name); }
  void MarkEvent(std::string_view what) { meter_.Mark(Now(), what); }
  const std::string& CpuStage() const { return meter_.CurrentStage(); }
  const CpuMeter::Report& CpuFigures() {
    meter_.Switch(Now(), meter_.Waiting());
    return meter_.Figures();
  }

  void Cli() { if_ = false; }
  void Sti();
  bool InterruptsEnabled() const { return if_; }
  // PUSHF/POPF through the flags register: on 8086-class processors bits 12 to 15
  // always read as 1; on the 80286 and later in real mode they read as 0.
  void WriteFlags(std::uint16_t flags);
  std::uint16_t ReadFlags() const;

  // --- Interrupts ----------------------------------------------------------------------
  using Handler = std::function<void()>;
  // Places a handler at a far address of its own and returns that address.
  FarPtr RegisterHandler(Handler fn);
  void RemoveHandler(FarPtr at);
  // Handlers registered so far, counted from the machine's start; with
  // RemoveHandlersFrom, what HandlerScope builds on.
  std::uint64_t HandlersRegistered() const { return handlers_registered_; }
  // Removes every handler registered after the first `count`.
  void RemoveHandlersFrom(std::uint64_t count);
  // Runs the code at a far address (a far call or jump into a handler). An address
  // without a handler behaves like a bare IRET.
  void CallFar(FarPtr target);
  // INT n: interrupts off, the vector's handler, flag restored.
  void SoftwareInt(std::uint8_t n);
  // Vector table entries at 0000:4n, read and written as memory.
  FarPtr Vector(std::uint8_t n) { return mem_.ReadFar(0, static_cast<std::uint16_t>(n * 4)); }
  void SetVectorRaw(std::uint8_t n, FarPtr p) {
    mem_.WriteFar(0, static_cast<std::uint16_t>(n * 4), p);
  }
  // Delivers pending interrupts now if the flag allows (done after every operation).
  void DeliverInterrupts() {
    if (if_ && pic_.Requested()) TakeInterrupts();
  }

  // --- Parts ---------------------------------------------------------------------------
  Scheduler& sched() { return sched_; }
  Time Now() const { return sched_.Now(); }
  Memory& mem() { return mem_; }
  Bus& ports() { return bus_; }
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }
  KeyboardController& kbc() { return kbc_; }
  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }
  TextLayer& text() { return *text_; }
  Vga& vga() { return *vga_; }
  Blaster& blaster() { return *blaster_; }
  Dma& dma() { return *dma_; }

  // --- Host side -----------------------------------------------------------------------
  void SetFrameSink(FrameSink* sink);
  void SetAudioSink(AudioSink* sink);
  // Stops the machine at time t by throwing MachineStop from inside its clock.
  void StopAt(Time t, std::string reason);

 private:
  void Step() { sched_.Advance(kPortCost); }
  // Pays the bus time of the video memory accesses made since the clock last moved.
  void Settle() {
    if (mem_.PendingVideoAccesses() != 0) PayVideoBus();
  }
  void PayVideoBus();
  void Trap(std::uint16_t port) {
    if (v86_ && trapped_[port & 0x3FF]) Charge(Work::kV86PortTrap);
  }
  // Wait loops of the main program count as waiting; inside a handler they do not.
  void BeginWait() {
    if (handler_depth_ == 0) meter_.Switch(Now(), true);
  }
  void EndWait() {
    if (handler_depth_ == 0) meter_.Switch(Now(), false);
  }
  void TakeInterrupts();
  void RunHandler(FarPtr at);

  MachineConfig config_;
  Scheduler sched_;
  Memory mem_;
  Bus bus_;
  Pic pic_;
  Pit pit_;
  KeyboardController kbc_;
  bool if_ = true;
  std::uint16_t flags_ = 0x0202;
  int mhz_ = 33;
  bool v86_ = false;
  std::int64_t clock_remainder_ = 0;  // of clocks times 10^6 not yet a whole picosecond
  std::array<bool, 1024> trapped_{};
  int handler_depth_ = 0;
  CpuMeter meter_;
  struct RegisteredHandler {
    Handler fn;
    std::uint64_t serial;  // how many handlers were registered before it
  };
  std::unordered_map<std::uint32_t, RegisteredHandler> handlers_;
  std::uint16_t next_handler_off_ = 0;
  std::uint64_t handlers_registered_ = 0;

  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<TextLayer> text_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Blaster> blaster_;
  std::unique_ptr<Dma> dma_;
};

// The handlers registered on a machine while an object of this class lives are removed
// when it goes. A program's handlers reach the program's own state, which ends with the
// program, however the program ended: by its own exit, which puts its vectors back, or by
// a stop from the host, which leaves them standing. A vector that still points at such a
// handler then leads to a bare IRET, as an address without a handler does, and a machine
// run on after the program never calls into it.
class HandlerScope {
 public:
  explicit HandlerScope(Machine& m) : m_(m), first_(m.HandlersRegistered()) {}
  ~HandlerScope() { m_.RemoveHandlersFrom(first_); }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  Machine& m_;
  std::uint64_t first_;
};

}  // namespace qor::platform
