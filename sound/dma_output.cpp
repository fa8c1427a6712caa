#include "sound/dma_output.h"

#include "control/program.h"

namespace qor {

DmaOutput::DmaOutput(Program& p) : p_(p) {}

platform::FarPtr DmaOutput::HandlerAddress() {
  if (handler_.IsNil()) handler_ = p_.m.RegisterHandler([this] { OutputIrqHandler(); });
  return handler_;
}

void DmaOutput::WriteDsp(u8 value) {
  for (u16 i = 0; i < DspWritePollLimit; ++i) {
    if ((p_.m.In(OutputPort) & 0x80) == 0) {
      p_.m.Out(OutputPort, value);
      return;
    }
  }
  // The DSP stayed busy: this byte is skipped and the sequence goes on.
}

void DmaOutput::StartTransfer(bool with_time_constant) {
  auto& m = p_.m;
  const ModulePlayer& player = p_.player;
  const u16 length = static_cast<u16>(player.MixLength - 2);  // moves MixLength - 1 bytes
  const u8 length_low = static_cast<u8>(length);
  const u8 length_high = static_cast<u8>(length >> 8);

  m.Out(0x0A, 5);     // mask channel 1
  m.Out(0x0C, 0);     // clear the byte flip-flop
  m.Out(0x0B, 0x49);  // single, increment, no auto-init, memory to device, channel 1
  m.Out(0x02, static_cast<u8>(DmaAddress));
  m.Out(0x02, static_cast<u8>(DmaAddress >> 8));
  m.Out(0x83, DmaPage);
  m.Out(0x03, length_low);
  m.Out(0x03, length_high);
  m.Out(0x0A, 1);  // unmask channel 1

  if (with_time_constant) {
    WriteDsp(0x40);
    WriteDsp(player.TimeConstant);
  }
  if (p_.probe.ProFlag == 1) {
    WriteDsp(0x48);  // block length, then high-speed 8-bit single-cycle output
    WriteDsp(length_low);
    WriteDsp(length_high);
    WriteDsp(0x91);
  } else {
    WriteDsp(0x14);  // 8-bit single-cycle output
    WriteDsp(length_low);
    WriteDsp(length_high);
  }
}

void DmaOutput::OutputIrqHandler() {
  p_.m.In(static_cast<u16>((OutputPort & 0xFF0) + 0x0E));  // acknowledges the DSP
  BlockDone = 1;
  if (p_.player.BufferFull == 1) {
    StartTransfer(false);
  } else {
    DmaIdle = 1;
  }
  p_.m.Out(0x20, 0x20);
}

void DmaOutput::ServiceOutput(u16 budget) {
  ModulePlayer& player = p_.player;
  for (;;) {
    if (player.BufferFull == 0) budget = static_cast<u16>(budget - Mix(budget));
    if (player.BufferFull != 1) return;
    if (DmaIdle == 1) StartTransfer(true);
    DmaIdle = 0;
    if (BlockDone != 1) return;
    SwapBuffers();
    // The call that swaps goes on mixing into the new buffer with what is left of its
    // budget. Were the swap only to hand the buffer over, each block would lose one
    // frame of mixing, and at the highest rates a block lasts less than one frame longer
    // than the frames its budget needs. The start's call (budget 32000) so fills both
    // buffers before the show's frames begin.
    if (budget == 0) return;
  }
}

DmaOutput::u16 DmaOutput::Mix(u16 budget) {
  ModulePlayer& player = p_.player;
  const u16 from = player.OutPos;
  player.CallMixerHook(budget);
  const u16 bytes = static_cast<u16>(player.OutPos - from);
  // Stereo counts frames of two bytes; a block holds whole frames.
  return player.MixerHook == &ModulePlayer::MixStereo ? static_cast<u16>((bytes + 1) / 2) : bytes;
}

void DmaOutput::SwapBuffers() {
  ModulePlayer& player = p_.player;
  player.BufferFull = 0;
  BlockDone = 0;
  const int next = NextBuffer == 1 ? 0 : 1;
  player.OutSegment = player.BufferPageSegment[next];
  player.OutPos = player.BufferOffset[next];
  DmaPage = player.BufferDmaPage[next];
  DmaAddress = player.BufferOffset[next];
  player.OutEnd = static_cast<u16>(DmaAddress + player.MixLength);
  NextBuffer = next == 0 ? 2 : 1;
  // Buffer B's transfer starts one byte in, so that its first byte lands on the right
  // channel after buffer A's odd-length block.
  if (next == 1 && p_.probe.StereoFlag == 1) DmaAddress = static_cast<u16>(DmaAddress + 1);
}

}  // namespace qor
