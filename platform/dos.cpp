// DOS start-up, interrupt vectors, the command line and program end.
#include "platform/dos.h"

#include <array>

#include "platform/dos_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "platform/text_layer.h"

namespace qor::platform {

Dos::Dos(Machine& m)
    : m_(m), files_(std::make_unique<Files>(m.Config().dos_dir)), heap_(std::make_unique<Heap>()) {}

Dos::~Dos() = default;

void Dos::Boot() {
  BootMemory();
  BootEmm();
  m_.text().Boot();  // the program starts: its run time takes the break vector
}

// An expanded memory manager is a character device driver; programs find it by the
// device name in its header, at offset 10 of the segment that vector 0x67 points into.
void Dos::BootEmm() {
  if (!m_.Config().ems) return;
  Memory& mem = m_.mem();
  constexpr std::uint16_t kEntry = 0x0020;
  mem.WriteFar(kEmmSegment, 0, FarPtr{0xFFFF, 0xFFFF});  // last driver in the chain
  mem.Write16(kEmmSegment, 4, 0xC000);                   // character device, IOCTL
  mem.Write16(kEmmSegment, 6, kEntry);                   // strategy routine
  mem.Write16(kEmmSegment, 8, kEntry);                   // interrupt routine
  constexpr std::array<char, 8> kName = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
  for (std::uint16_t i = 0; i < kName.size(); ++i)
    mem.Write8(kEmmSegment, static_cast<std::uint16_t>(10 + i),
               static_cast<std::uint8_t>(kName[i]));
  mem.Write8(kEmmSegment, kEntry, 0xCF);  // IRET: the manager answers no calls
  m_.SetVectorRaw(0x67, FarPtr{kEmmSegment, kEntry});
}

FarPtr Dos::GetVector(std::uint8_t n) {
  return m_.Vector(n);
}

void Dos::SetVector(std::uint8_t n, FarPtr handler) {
  m_.SetVectorRaw(n, handler);
}

int Dos::ParamCount() const {
  return static_cast<int>(m_.Config().params.size());
}

std::string Dos::ParamStr(int i) const {
  return i >= 1 && i <= ParamCount() ? m_.Config().params[static_cast<std::size_t>(i - 1)]
                                     : std::string{};
}

void Dos::Exit(std::uint8_t code) {
  // Each handler gets the slot emptied before it runs, so a handler that chains by
  // putting back the one it replaced hands over to it on the next pass.
  while (exit_proc_) {
    ExitHandler h = std::move(exit_proc_);
    exit_proc_ = nullptr;
    h();
  }
  files_->CloseAll();
  throw ProgramExit{code};
}

}  // namespace qor::platform
