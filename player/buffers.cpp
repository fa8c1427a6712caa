// Placement of the two output buffers. The 8237 counts addresses within one 64 KB page,
// so the part of each buffer that is mixed and played must not cross a page boundary. A
// probe block finds where in its page the free memory begins; a filler block then takes
// everything up to just past the next boundary, and the two buffers follow it.
#include "control/program.h"
#include "platform/dos.h"
#include "player/module_player.h"

namespace qor {

void ModulePlayer::PlaceOutputBuffers() {
  auto& dos = p_.m.dos();
  const u16 probe = AllocateDos(1000);
  if (probe == 0) MemoryFailure();
  const u16 in_page = static_cast<u16>(16 * (probe & 0x0FFF));
  dos.Free(probe);

  FillerBlock = AllocateDos(static_cast<u16>(0xFFFF - in_page + 100));
  if (FillerBlock == 0) MemoryFailure();
  BufferBlock[0] = AllocateDos(OutputBufferSize);
  if (BufferBlock[0] == 0) MemoryFailure();
  BufferBlock[1] = AllocateDos(OutputBufferSize);
  if (BufferBlock[1] == 0) MemoryFailure();

  MixLength = OutputBufferSize / 2 - 1000;
  for (int b = 0; b < 2; ++b) {
    // The first 16 bytes of each block are left unused. A block starting in the last
    // paragraph of a page has its usable start in the next page.
    const u32 start = u32{BufferBlock[b]} * 16 + 16;
    BufferPageSegment[b] = static_cast<u16>((start >> 4) & 0xF000);
    BufferOffset[b] = static_cast<u16>(start & 0xFFFF);
    BufferDmaPage[b] = static_cast<u8>(start >> 16);
    if (0xFFF0 - BufferOffset[b] < MixLength)
      MixLength = static_cast<u16>(0xFFF0 - BufferOffset[b]);
  }

  OutSegment = BufferPageSegment[0];
  OutPos = BufferOffset[0];
  p_.output.DmaPage = BufferDmaPage[0];  // the first transfer plays buffer A
  p_.output.DmaAddress = BufferOffset[0];
}

}  // namespace qor
