// The emulated PC. A Machine owns its clock, its memory, its port bus and every device;
// the system's modules reach the hardware only through it, as a real-mode program
// reaches ports, memory and interrupts.
//
// Time: every port access costs one bus cycle (kPortCost) of machine time; wait loops
// on memory flags call Idle. Devices arm their events on the scheduler, and any
// pending, unmasked interrupt line is delivered between two platform operations while
// the interrupt flag is set, by calling the handler whose far address stands in the
// vector table. Handlers are host functions registered at far addresses of their own,
// so vectors can be read, saved, replaced, chained and restored like real ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/bus.h"
#include "platform/config.h"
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
  void TakeInterrupts();

  MachineConfig config_;
  Scheduler sched_;
  Memory mem_;
  Bus bus_;
  Pic pic_;
  Pit pit_;
  KeyboardController kbc_;
  bool if_ = true;
  std::uint16_t flags_ = 0x0202;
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
