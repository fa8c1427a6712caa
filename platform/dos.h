// DOS services as a real-mode program calls them through INT 21h: memory blocks, files
// of the current directory, interrupt vectors, the command line and program end.
//
// Memory is a chain of blocks below the top of conventional memory, each behind a
// one-paragraph header ('M' for a block with more behind it, 'Z' for the last one, the
// owner's PSP segment or 0 when free, the size in paragraphs); requests are served first
// fit from the bottom, so consecutive requests land one after another. The program's own
// image (code, data, stack and its small heap) sits below the first free block.
//
// Layout of conventional memory after boot (segments):
//   0000-003F  interrupt vectors
//   0040-004F  BIOS data area
//   0050-06FF  DOS kernel, buffers and drivers (the EMM driver's header at 0500 when
//              an expanded memory manager is installed)
//   0700       header of the program's block ('M', owner 0701, 0C00 paragraphs = 48 KB)
//   0701-0710  the program's PSP
//   0711-0F00  code, data and stack
//   0F01-1300  the program's heap (16 KB)
//   1301       header of the free memory ('Z', owner 0) up to the top of memory
// On a 640 KB machine the free block is 8CFE paragraphs (about 564 KB).
//
// The current directory is a host folder. Names are 8.3, compared without regard to
// case; a name that would leave that folder (a path part, a drive, "..") is refused, and
// a symbolic link that leads out of it is no file. Only regular files are opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace qor::platform {

class Machine;

namespace dos_error {
constexpr std::uint16_t kNone = 0;
constexpr std::uint16_t kInvalidFunction = 1;
constexpr std::uint16_t kFileNotFound = 2;
constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kTooManyOpenFiles = 4;
constexpr std::uint16_t kAccessDenied = 5;
constexpr std::uint16_t kInvalidHandle = 6;
constexpr std::uint16_t kArenaTrashed = 7;
constexpr std::uint16_t kInsufficientMemory = 8;
constexpr std::uint16_t kInvalidBlock = 9;
constexpr std::uint16_t kInvalidAccess = 12;
constexpr std::uint16_t kNoMoreFiles = 18;
constexpr std::uint16_t kWriteFault = 29;
constexpr std::uint16_t kReadFault = 30;
}  // namespace dos_error

struct DosResult {
  std::uint32_t value = 0;  // handle, byte count or position
  std::uint16_t error = 0;  // dos_error code, 0 on success
  bool ok() const { return error == 0; }
};

class Dos {
 public:
  static constexpr std::uint16_t kProgramMcb = 0x0700;
  static constexpr std::uint16_t kProgramPsp = 0x0701;
  static constexpr std::uint16_t kProgramParagraphs = 0x0C00;
  static constexpr std::uint16_t kHeapSegment = 0x0F01;
  static constexpr std::uint16_t kHeapBytes = 0x4000;
  static constexpr std::uint16_t kFirstFreeMcb = kProgramPsp + kProgramParagraphs;
  static constexpr std::uint16_t kEmmSegment = 0x0500;
  static constexpr int kFirstFileHandle = 5;
  static constexpr int kHandleCount = 20;

  explicit Dos(Machine& m);
  ~Dos();

  // Sets up the memory chain and the program image (done at power-on).
  void Boot();

  // --- Memory (48h, 49h) ---------------------------------------------------------
  struct AllocResult {
    std::uint16_t segment = 0;  // first paragraph of the block (behind its header)
    std::uint16_t error = 0;    // kInsufficientMemory when refused
    std::uint16_t largest = 0;  // on refusal: the largest block DOS could give
  };
  AllocResult Allocate(std::uint16_t paragraphs);
  std::uint16_t Free(std::uint16_t segment);  // error code
  // One entry of the memory chain, as its header reads.
  struct ChainEntry {
    std::uint16_t mcb = 0;  // segment of the header; the block starts one paragraph later
    char kind = 0;          // 'M' or 'Z'
    std::uint16_t owner = 0;
    std::uint16_t paragraphs = 0;
  };
  std::vector<ChainEntry> Chain();  // empty when the chain is broken
  // Paragraph just above conventional memory (0xA000 on a 640 KB machine).
  std::uint16_t MemoryTop() const { return top_; }

  // The program's own heap (inside its image), for small buffers.
  FarPtr HeapAllocate(std::uint16_t bytes);  // nil when the heap is full
  void HeapRelease(FarPtr block, std::uint16_t bytes);

  // --- Files (3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 4Eh) -------------------------------------
  static constexpr std::uint8_t kOpenRead = 0;
  static constexpr std::uint8_t kOpenWrite = 1;
  static constexpr std::uint8_t kOpenReadWrite = 2;
  DosResult Create(std::string_view name, std::uint8_t attributes = 0);
  DosResult Open(std::string_view name, std::uint8_t mode);
  std::uint16_t Close(std::uint16_t handle);
  DosResult Read(std::uint16_t handle, FarPtr buffer, std::uint16_t count);
  DosResult Write(std::uint16_t handle, FarPtr buffer, std::uint16_t count);
  static constexpr std::uint8_t kSeekSet = 0;
  static constexpr std::uint8_t kSeekCurrent = 1;
  static constexpr std::uint8_t kSeekEnd = 2;
  DosResult Seek(std::uint16_t handle, std::int32_t offset, std::uint8_t whence);
  DosResult FileSize(std::uint16_t handle);  // seeks to the end and back
  struct FindResult {
    std::uint16_t error = 0;  // kFileNotFound / kNoMoreFiles when nothing matches
    std::uint8_t attributes = 0;
    std::uint32_t size = 0;
    std::string name;  // upper case, 8.3
  };
  FindResult FindFirst(std::string_view pattern, std::uint8_t attributes);

  // --- Vectors (35h, 25h) --------------------------------------------------------------
  FarPtr GetVector(std::uint8_t n);
  void SetVector(std::uint8_t n, FarPtr handler);

  // --- Command line ----------------------------------------------------------------------
  int ParamCount() const;
  std::string ParamStr(int i) const;  // 1-based, as typed

  // --- Program end (4Ch) ---------------------------------------------------------------
  // The run time's exit procedure: a single slot, chained by convention (a handler that
  // takes the slot keeps the old value and puts it back when it runs). At the end the
  // slot is emptied and its handler run, again and again, until the slot stays empty.
  using ExitHandler = std::function<void()>;
  ExitHandler ExitProc() const { return exit_proc_; }
  void SetExitProc(ExitHandler h) { exit_proc_ = std::move(h); }
  // Runs the exit handlers, then ends the program by throwing ProgramExit{code}. Open
  // files are closed, as DOS does at program end.
  [[noreturn]] void Exit(std::uint8_t code);

 private:
  struct Files;
  struct Heap;
  void BootMemory();
  void BootEmm();
  bool CoalesceFree();
  Machine& m_;
  ExitHandler exit_proc_;
  std::uint16_t top_ = 0xA000;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Heap> heap_;
};

}  // namespace qor::platform
