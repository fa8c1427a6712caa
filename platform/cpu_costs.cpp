// The cost table: for each kind of work the real-mode instruction sequence that does it
// once, each instruction with the published clock counts of its form on the 80286, the
// 80386 and the 80486 (Intel's programmer's reference manuals for the three processors,
// as HelpPC collects them), and the sums, which the compiler checks against the
// instructions. The sequences keep their variables in memory at fixed addresses, as a
// program of the 286's few registers does; one program runs on all three classes.
#include "platform/cpu_costs.h"

#include <array>

namespace qor::platform {

namespace {

struct Form {
  std::string_view name;
  Clocks clocks;
};

// Register (r), memory (m) and immediate (i) operands; s a segment register. "alu" is
// add, adc, sub, sbb, and, or, xor and test, which share their counts.
constexpr Form kMovRR{"mov r,r", {2, 2, 1}};
constexpr Form kMovRM{"mov r,m", {5, 4, 1}};
constexpr Form kMovMR{"mov m,r", {3, 2, 1}};
constexpr Form kMovRI{"mov r,i", {2, 2, 1}};
constexpr Form kMovMI{"mov m,i", {3, 2, 1}};
constexpr Form kMovSR{"mov s,r", {2, 2, 3}};
constexpr Form kMovMRSeg{"es: mov m,r", {3, 2, 2}};  // the prefix costs the 80486 a clock
constexpr Form kMovzxRM{"movzx r,m", {0, 6, 3}};
constexpr Form kMovzxRR{"movzx r,r", {0, 3, 3}};
constexpr Form kAluRR{"alu r,r", {2, 2, 1}};
constexpr Form kAluRM{"alu r,m", {7, 6, 2}};
constexpr Form kAluMR{"alu m,r", {7, 7, 3}};
constexpr Form kAluRI{"alu r,i", {3, 2, 1}};
constexpr Form kAluMI{"alu m,i", {7, 7, 3}};
constexpr Form kCmpRM{"cmp r,m", {6, 6, 2}};
constexpr Form kCmpMI{"cmp m,i", {6, 5, 2}};
constexpr Form kIncR{"inc/dec r", {2, 2, 1}};
constexpr Form kIncM{"inc/dec m", {7, 6, 3}};
constexpr Form kShift1{"shl/shr r,1", {2, 3, 3}};
constexpr Form kShiftI{"shl/shr r,i", {0, 3, 2}};
constexpr Form kXchgRR{"xchg r,r", {3, 3, 3}};
constexpr Form kCbw{"cbw", {2, 3, 3}};
constexpr Form kLes{"les r,m", {7, 7, 6}};
constexpr Form kPrefix{"segment prefix", {0, 0, 1}};
constexpr Form kLods{"lodsb/lodsw", {5, 5, 5}};
constexpr Form kStos{"stosb/stosw", {3, 4, 5}};
constexpr Form kRepMovsStart{"rep movs, start", {5, 5, 12}};
constexpr Form kRepMovsUnit{"rep movs, each", {4, 4, 3}};
constexpr Form kRepStosStart{"rep stos, start", {4, 5, 7}};
constexpr Form kRepStosUnit{"rep stos, each", {3, 5, 4}};
constexpr Form kImulM8{"imul m8", {16, 17, 18}};
constexpr Form kMulR16{"mul r16", {21, 22, 26}};
constexpr Form kDivM16{"div m16", {25, 25, 24}};
constexpr Form kJccTaken{"jcc, taken", {9, 9, 3}};  // 7+m on the 286 and 386
constexpr Form kJccNot{"jcc, not taken", {3, 3, 1}};
constexpr Form kJmp{"jmp short", {9, 9, 3}};
constexpr Form kJmpM{"jmp m", {0, 12, 5}};
constexpr Form kLoop{"loop, taken", {10, 13, 7}};
constexpr Form kCall{"call near", {9, 9, 3}};
constexpr Form kCallM{"call m", {13, 12, 5}};
constexpr Form kRet{"ret near", {13, 12, 5}};
constexpr Form kPushR{"push r", {3, 2, 1}};
constexpr Form kPopR{"pop r", {5, 4, 1}};
constexpr Form kPushS{"push s", {3, 2, 3}};
constexpr Form kPopS{"pop s", {5, 7, 3}};
constexpr Form kPusha{"pushad", {0, 18, 11}};
constexpr Form kPopa{"popad", {0, 24, 9}};
constexpr Form kInt{"int, real mode", {25, 37, 30}};
constexpr Form kIret{"iret, real mode", {19, 22, 15}};
constexpr Form kIntV86{"int, from V86 to PL 0", {0, 119, 86}};
constexpr Form kIretV86{"iretd, to V86", {0, 60, 15}};

constexpr Instruction I(std::string_view text, const Form& f, int times = 1) {
  const auto n = static_cast<std::uint32_t>(times);
  return {text, f.name, times, {f.clocks.c286 * n, f.clocks.c386 * n, f.clocks.c486 * n}};
}

// An instruction of the memory manager's monitor, which only a processor with
// virtual-8086 mode runs: nothing on the 80286.
constexpr Instruction M(std::string_view text, const Form& f, int times = 1) {
  Instruction i = I(text, f, times);
  i.clocks.c286 = 0;
  return i;
}

template <std::size_t N>
constexpr Clocks Sum(const std::array<Instruction, N>& seq) {
  Clocks s{};
  for (const Instruction& i : seq) s = s + i.clocks;
  return s;
}

// --- Mixing. BP holds the output segment, DI the output offset, BL (BH) the sums; each
// voice's fields are at fixed addresses, the step a word of integer and fraction bytes.

constexpr std::array kMixSample{
    I("cmp di,[OutEnd]", kCmpRM),    I("jae full", kJccNot), I("mov bl,128", kMovRI),
    I("mov es,bp", kMovSR),          I("mov al,bl", kMovRR), I("stosb", kStos),
    I("dec word [TickLeft]", kIncM), I("jz tick", kJccNot),  I("dec word [Count]", kIncM),
    I("jnz next", kJccTaken),
};
static_assert(Sum(kMixSample) == Clocks{44, 43, 23});

constexpr std::array kMixStereoFrame{
    I("cmp di,[OutEnd]", kCmpRM),    I("jae full", kJccNot),
    I("mov bx,4040h", kMovRI),       I("mov es,bp", kMovSR),
    I("shl bl,1", kShift1),          I("shl bh,1", kShift1),
    I("mov ax,bx", kMovRR),          I("stosw", kStos),
    I("dec word [TickLeft]", kIncM), I("jz tick", kJccNot),
    I("dec word [Count]", kIncM),    I("jnz next", kJccTaken),
};
static_assert(Sum(kMixStereoFrame) == Clocks{48, 49, 29});

constexpr std::array kMixVoice{
    I("mov dx,[v.Segment]", kMovRM),
    I("or dx,dx", kAluRR),
    I("jz silent", kJccNot),
    I("mov cx,[v.Step]", kMovRM),
    I("add [v.Fraction],cl", kAluMR),
    I("mov cl,ch", kMovRR),
    I("mov ch,0", kMovRI),
    I("mov si,[v.Position]", kMovRM),
    I("adc si,cx", kAluRR),
    I("cmp si,[v.End]", kCmpRM),
    I("jae ended", kJccNot),
    I("mov [v.Position],si", kMovMR),
    I("mov es,dx", kMovSR),
    I("es:", kPrefix),
    I("mov al,[si]", kMovRM),
    I("imul byte [v.Volume]", kImulM8),
    I("add bl,ah", kAluRR),
};
static_assert(Sum(kMixVoice) == Clocks{70, 66, 39});

constexpr std::array kMixSilentVoice{
    I("mov dx,[v.Segment]", kMovRM),
    I("or dx,dx", kAluRR),
    I("jz silent", kJccTaken),
};
static_assert(Sum(kMixSilentVoice) == Clocks{16, 15, 5});

constexpr std::array kMixVoiceEnd{
    I("cmp word [v.LoopStart],0", kCmpMI), I("je stop", kJccNot),
    I("mov ax,[v.LoopEnd]", kMovRM),       I("mov [v.End],ax", kMovMR),
    I("mov si,[v.LoopStart]", kMovRM),     I("jmp back", kJmp),
};
static_assert(Sum(kMixVoiceEnd) == Clocks{31, 27, 9});

// --- The sequencer. BX points at a channel's record, ES:DI into the pattern.

constexpr std::array kSequencerTick{
    I("call Tick", kCall), I("dec byte [TickCounter]", kIncM),
    I("jz row", kJccNot),  I("mov bx,offset Channels", kMovRI),
    I("mov cx,4", kMovRI), I("ret", kRet),
};
static_assert(Sum(kSequencerTick) == Clocks{36, 34, 14});

constexpr std::array kSequencerRow{
    I("call Tick", kCall),
    I("dec byte [TickCounter]", kIncM),
    I("jz row", kJccTaken),
    I("mov al,[Speed]", kMovRM),
    I("mov [TickCounter],al", kMovMR),
    I("les di,[PatternPos]", kLes),
    I("mov bx,offset Channels", kMovRI),
    I("mov cx,4", kMovRI),
    I("mov [PatternPos],di", kMovMR),
    I("inc byte [CurrentRow]", kIncM),
    I("cmp byte [CurrentRow],64", kCmpMI),
    I("jb done", kJccTaken),
    I("ret", kRet),
};
static_assert(Sum(kSequencerRow) == Clocks{82, 75, 33});

// A dispatch on the channel's command, with a volume slide as the effect.
constexpr std::array kTickEffect{
    I("mov al,[bx+Command]", kMovRM),
    I("cbw", kCbw),
    I("shl ax,1", kShift1),
    I("mov si,ax", kMovRR),
    I("call [Effects+si]", kCallM),
    I("mov al,[bx+Volume]", kMovRM),
    I("add al,[bx+Parameter]", kAluRM),
    I("cmp al,64", kAluRI),
    I("jbe store", kJccTaken),
    I("mov [bx+Volume],al", kMovMR),
    I("ret", kRet),
    I("add bx,ChannelSize", kAluRI),
    I("loop next", kLoop),
};
static_assert(Sum(kTickEffect) == Clocks{77, 74, 34});

// The four bytes of a note, and a new sample started.
constexpr std::array kRowNote{
    I("es:", kPrefix),
    I("mov ax,[di]", kMovRM),
    I("xchg al,ah", kXchgRR),
    I("mov dx,ax", kMovRR),
    I("and dx,0FFFh", kAluRI),
    I("es:", kPrefix),
    I("mov ax,[di+2]", kMovRM),
    I("add di,4", kAluRI),
    I("mov [bx+Parameter],ah", kMovMR),
    I("and al,0Fh", kAluRI),
    I("mov [bx+Command],al", kMovMR),
    I("or dx,dx", kAluRR),
    I("jz no_note", kJccNot),
    I("mov [bx+Period],dx", kMovMR),
    I("mov si,[bx+Sample]", kMovRM),
    I("mov ax,[si+field]", kMovRM, 4),
    I("mov [bx+field],ax", kMovMR, 4),
    I("add bx,ChannelSize", kAluRI),
    I("loop next", kLoop),
};
static_assert(Sum(kRowNote) == Clocks{88, 73, 33});

constexpr std::array kPitchDivide{
    I("mov ax,[StepNumerator]", kMovRM),   I("mov dx,[StepNumerator+2]", kMovRM),
    I("div word [bx+Period]", kDivM16),    I("mov [bx+Step],ax", kMovMR),
    I("mov byte [bx+Fraction],0", kMovMI),
};
static_assert(Sum(kPitchDivide) == Clocks{41, 37, 28});

// --- The LZ decoder: BP holds the bit word, DL the bits left in it, DS:SI the stream,
// ES:DI the output. (Reloading the bit word every 16 bits, under a clock a bit, is left
// out.)

constexpr std::array kLzBit{
    I("shr bp,1", kShift1),
    I("dec dl", kIncR),
    I("jz reload", kJccNot),
    I("jc one", kJccTaken),
};
static_assert(Sum(kLzBit) == Clocks{16, 17, 8});

constexpr std::array kLzLiteral{
    I("cmp di,[Limit]", kCmpRM), I("jae full", kJccNot), I("lodsb", kLods),
    I("stosb", kStos),           I("jmp next", kJmp),
};
static_assert(Sum(kLzLiteral) == Clocks{26, 27, 16});

constexpr std::array kLzMatch{
    I("lodsb", kLods),      I("mov ah,dh", kMovRR),
    I("mov cx,bx", kMovRR), I("mov dx,si", kMovRR),
    I("mov si,di", kMovRR), I("sub si,ax", kAluRR),
    I("push ds", kPushS),   I("push es", kPushS),
    I("pop ds", kPopS),     I("rep movsb", kRepMovsStart),
    I("pop ds", kPopS),     I("mov si,dx", kMovRR),
    I("jmp next", kJmp),
};
static_assert(Sum(kLzMatch) == Clocks{47, 49, 38});

constexpr std::array kLzMatchByte{I("rep movsb (a byte)", kRepMovsUnit)};
static_assert(Sum(kLzMatchByte) == Clocks{4, 4, 3});

// --- Memory.

constexpr std::array kMoveBlock{
    I("mov cx,count", kMovRI),
    I("shr cx,1", kShift1),
    I("rep movsw", kRepMovsStart),
};
static_assert(Sum(kMoveBlock) == Clocks{9, 10, 16});

constexpr std::array kMoveWord{I("rep movsw (a word)", kRepMovsUnit)};
static_assert(Sum(kMoveWord) == Clocks{4, 4, 3});

constexpr std::array kFillBlock{I("mov cx,count", kMovRI), I("rep stosw", kRepStosStart)};
static_assert(Sum(kFillBlock) == Clocks{6, 7, 8});

constexpr std::array kFillWord{I("rep stosw (a word)", kRepStosUnit)};
static_assert(Sum(kFillWord) == Clocks{3, 5, 4});

// The sum of each byte times its position.
constexpr std::array kChecksumByte{
    I("lodsb", kLods),    I("xor ah,ah", kAluRR), I("inc bx", kIncR),
    I("mul bx", kMulR16), I("add di,ax", kAluRR), I("loop next", kLoop),
};
static_assert(Sum(kChecksumByte) == Clocks{42, 46, 41});

// --- Pictures.

// A control byte: odd, that many words follow to copy (each a kMoveWord); even, that
// many bytes to skip.
constexpr std::array kDeltaRun{
    I("lodsb", kLods),      I("shr al,1", kShift1),   I("jnc skip", kJccTaken),
    I("mov cl,al", kMovRR), I("mov ch,0", kMovRI),    I("rep movsw", kRepMovsStart),
    I("dec bx", kIncR),     I("jnz next", kJccTaken),
};
static_assert(Sum(kDeltaRun) == Clocks{36, 37, 29});

constexpr std::array kGlyphRow{
    I("lodsw", kLods),
    I("mov dx,ax", kMovRR),
    I("lodsw", kLods),
    I("mov es:[di+k],dx / ax", kMovMRSeg, 8),
    I("add di,RowBytes", kAluRI),
    I("dec cx", kIncR),
    I("jnz next", kJccTaken),
};
static_assert(Sum(kGlyphRow) == Clocks{50, 41, 32});

constexpr std::array kClampByte{
    I("lodsb", kLods),      I("cmp al,ah", kAluRR), I("jbe keep", kJccTaken),
    I("mov al,ah", kMovRR), I("stosb", kStos),      I("loop next", kLoop),
};
static_assert(Sum(kClampByte) == Clocks{31, 35, 22});

constexpr std::array kPathStep{
    I("mov bx,[Index]", kMovRM),    I("inc bx", kIncR),           I("cmp bx,Length", kAluRI),
    I("jb in_range", kJccTaken),    I("mov [Index],bx", kMovMR),  I("shl bx,1", kShift1),
    I("mov ax,[PathY+bx]", kMovRM), I("mov dx,RowWidth", kMovRI), I("mul dx", kMulR16),
    I("mov cx,[PathX+bx]", kMovRM), I("mov si,cx", kMovRR),       I("shr cx,1", kShift1, 2),
    I("add ax,cx", kAluRR),         I("mov [Start],ax", kMovMR),  I("and si,3", kAluRI),
    I("shl si,1", kShift1),         I("mov ax,si", kMovRR),       I("mov [Panning],al", kMovMR),
};
static_assert(Sum(kPathStep) == Clocks{78, 75, 54});

constexpr std::array kTableByte{
    I("mov al,[bx+si]", kMovRM), I("stosb", kStos),       I("inc bx", kIncR),
    I("cmp bx,Length", kAluRI),  I("jb same", kJccTaken), I("loop next", kLoop),
};
static_assert(Sum(kTableByte) == Clocks{32, 34, 18});

constexpr std::array kTextChar{
    I("lodsb", kLods),
    I("cmp al,' '", kAluRI),
    I("jb control", kJccNot),
    I("mov ah,[TextAttr]", kMovRM),
    I("stosw", kStos),
    I("inc dl", kIncR),
    I("cmp dl,[WindMaxX]", kCmpRM),
    I("ja wrap", kJccNot),
    I("loop next", kLoop),
};
static_assert(Sum(kTextChar) == Clocks{40, 42, 24});

// --- Interrupts.

constexpr std::array kInterrupt{
    I("(interrupt taken)", kInt),
    I("push ax/bx/cx/dx/si/di", kPushR, 6),
    I("push ds / push es", kPushS, 2),
    I("mov ax,seg Data", kMovRI),
    I("mov ds,ax", kMovSR),
    I("pop es / pop ds", kPopS, 2),
    I("pop di/si/dx/cx/bx/ax", kPopR, 6),
    I("iret", kIret),
};
static_assert(Sum(kInterrupt) == Clocks{112, 117, 73});

constexpr std::array kSoftwareInt{I("int n", kInt), I("iret", kIret)};
static_assert(Sum(kSoftwareInt) == Clocks{44, 59, 45});

// The memory manager's monitor at privilege 0 (32-bit code, EBP at the frame the
// processor pushed): the real-mode vector's handler is entered on the program's own
// stack, with FLAGS, CS and IP pushed as real mode would.
constexpr std::array kV86Reflect{
    M("(interrupt, to the monitor)", kIntV86),
    M("pushad", kPusha),
    M("movzx esi,word [ebp+SS]", kMovzxRM),
    M("shl esi,4", kShiftI),
    M("movzx eax,word [ebp+ESP]", kMovzxRM),
    M("sub ax,6", kAluRI),
    M("mov [ebp+ESP],ax", kMovMR),
    M("add esi,eax", kAluRR),
    M("mov ax,[ebp+FLAGS/CS/IP]", kMovRM, 3),
    M("mov [esi+4/2/0],ax", kMovMR, 3),
    M("mov eax,[vector*4]", kMovRM),
    M("mov [ebp+EIP],ax", kMovMR),
    M("shr eax,16", kShiftI),
    M("mov [ebp+CS],ax", kMovMR),
    M("and word [ebp+EFLAGS],0FCFFh", kAluMI),
    M("popad", kPopa),
    M("iretd", kIretV86),
};
static_assert(Sum(kV86Reflect) == Clocks{0, 278, 146});

// A general-protection fault on IN or OUT, decoded and carried out by the monitor.
constexpr std::array kV86PortTrap{
    M("(#GP, to the monitor)", kIntV86),
    M("pushad", kPusha),
    M("movzx esi,word [ebp+CS]", kMovzxRM),
    M("shl esi,4", kShiftI),
    M("add esi,[ebp+EIP]", kAluRM),
    M("mov al,[esi]", kMovRM),
    M("movzx ebx,al", kMovzxRR),
    M("jmp [PortOps+ebx*4]", kJmpM),
    M("mov edx,[ebp+EDX]", kMovRM),
    M("call [PortHandler]", kCallM),
    M("cmp dx,first", kAluRI),
    M("jb other", kJccNot),
    M("mov al,[ebp+EAX]", kMovRM),
    M("ret", kRet),
    M("inc dword [ebp+EIP]", kIncM),
    M("popad", kPopa),
    M("iretd", kIretV86),
};
static_assert(Sum(kV86PortTrap) == Clocks{0, 298, 154});

template <std::size_t N>
constexpr CostEntry E(Work w, std::string_view what, const std::array<Instruction, N>& seq) {
  return {w, what, seq, Sum(seq)};
}

constexpr std::array<CostEntry, static_cast<std::size_t>(Work::kCount)> kTable{{
    E(Work::kMixSample, "mix: one mono output sample", kMixSample),
    E(Work::kMixStereoFrame, "mix: one stereo output frame", kMixStereoFrame),
    E(Work::kMixVoice, "mix: one playing voice in one sample", kMixVoice),
    E(Work::kMixSilentVoice, "mix: one silent voice in one sample", kMixSilentVoice),
    E(Work::kMixVoiceEnd, "mix: a voice reaching its end", kMixVoiceEnd),
    E(Work::kSequencerTick, "sequencer: a tick between rows", kSequencerTick),
    E(Work::kSequencerRow, "sequencer: a tick that reads a row", kSequencerRow),
    E(Work::kTickEffect, "sequencer: one channel's effect on a tick", kTickEffect),
    E(Work::kRowNote, "sequencer: one channel's note from a row", kRowNote),
    E(Work::kPitchDivide, "sequencer: a pitch step from a period", kPitchDivide),
    E(Work::kLzBit, "LZ decoder: one bit", kLzBit),
    E(Work::kLzLiteral, "LZ decoder: a literal byte", kLzLiteral),
    E(Work::kLzMatch, "LZ decoder: a match set up", kLzMatch),
    E(Work::kLzMatchByte, "LZ decoder: one byte of a match", kLzMatchByte),
    E(Work::kMoveBlock, "memory: a block move set up", kMoveBlock),
    E(Work::kMoveWord, "memory: one word moved", kMoveWord),
    E(Work::kFillBlock, "memory: a block fill set up", kFillBlock),
    E(Work::kFillWord, "memory: one word filled", kFillWord),
    E(Work::kChecksumByte, "memory: one byte of a check value", kChecksumByte),
    E(Work::kDeltaRun, "picture: one run of a delta-coded frame", kDeltaRun),
    E(Work::kGlyphRow, "picture: one row of a font column, stored four times", kGlyphRow),
    E(Work::kClampByte, "picture: one palette byte limited to a level", kClampByte),
    E(Work::kPathStep, "picture: one step along a table of positions", kPathStep),
    E(Work::kTableByte, "picture: one byte of a table, index wrapping", kTableByte),
    E(Work::kTextChar, "text: one character written by the run time", kTextChar),
    E(Work::kInterrupt, "processor: a hardware interrupt, registers saved", kInterrupt),
    E(Work::kSoftwareInt, "processor: INT n and IRET", kSoftwareInt),
    E(Work::kV86Reflect, "virtual-8086 mode: an interrupt reflected", kV86Reflect),
    E(Work::kV86PortTrap, "virtual-8086 mode: a port access trapped", kV86PortTrap),
}};

constexpr bool InWorkOrder() {
  for (std::size_t i = 0; i < kTable.size(); ++i)
    if (static_cast<std::size_t>(kTable[i].work) != i) return false;
  return true;
}
static_assert(InWorkOrder());

}  // namespace

std::span<const CostEntry> CostTable() {
  return kTable;
}

const CostEntry& Cost(Work w) {
  return kTable[static_cast<std::size_t>(w)];
}

}  // namespace qor::platform
