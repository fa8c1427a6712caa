// Placeholder until the DOS services land.
#include "platform/dos.h"

#include "platform/machine.h"

namespace qor::platform {

Dos::Dos(Machine& m) : m_(m) {}
Dos::~Dos() = default;
void Dos::Boot() {}
Dos::AllocResult Dos::Allocate(std::uint16_t) { return {0, dos_error::kInsufficientMemory, 0}; }
std::uint16_t Dos::Free(std::uint16_t) { return dos_error::kInvalidBlock; }
FarPtr Dos::HeapAllocate(std::uint16_t) { return {}; }
void Dos::HeapRelease(FarPtr, std::uint16_t) {}
DosResult Dos::Create(std::string_view, std::uint8_t) { return {0, dos_error::kAccessDenied}; }
DosResult Dos::Open(std::string_view, std::uint8_t) { return {0, dos_error::kFileNotFound}; }
std::uint16_t Dos::Close(std::uint16_t) { return dos_error::kInvalidHandle; }
DosResult Dos::Read(std::uint16_t, FarPtr, std::uint16_t) { return {0, dos_error::kInvalidHandle}; }
DosResult Dos::Write(std::uint16_t, FarPtr, std::uint16_t) { return {0, dos_error::kInvalidHandle}; }
DosResult Dos::Seek(std::uint16_t, std::int32_t, std::uint8_t) { return {0, dos_error::kInvalidHandle}; }
Dos::FindResult Dos::FindFirst(std::string_view, std::uint8_t) { return {dos_error::kNoMoreFiles, 0, 0, {}}; }
FarPtr Dos::GetVector(std::uint8_t n) { return m_.Vector(n); }
void Dos::SetVector(std::uint8_t n, FarPtr h) { m_.SetVectorRaw(n, h); }
int Dos::ParamCount() const { return static_cast<int>(m_.Config().params.size()); }
std::string Dos::ParamStr(int i) const {
  return i >= 1 && i <= ParamCount() ? m_.Config().params[i - 1] : std::string{};
}
void Dos::Exit(std::uint8_t code) {
  while (exit_proc_) {
    ExitHandler h = std::move(exit_proc_);
    exit_proc_ = nullptr;
    h();
  }
  throw ProgramExit{code};
}

}  // namespace qor::platform
