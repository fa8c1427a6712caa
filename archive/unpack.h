// The archive's LZ decoder, shared by the program (reading emulated memory) and the host
// packer (reading host bytes).
//
// Stream: 16-bit little-endian bit words, taken least significant bit first, interleaved
// with whole bytes. A word is loaded at the start and again the moment the last bit of the
// previous one has been taken, so bits and bytes come from one position in exactly the
// order the decoder asks for them. Tokens, bits named in the order taken:
//   1 B                         literal byte B
//   0 1 L b <distance> <length> long match, distance 1..8192, length 3..272
//   0 0 L 1 v v v               length 2, distance 257..2304
//   0 0 L 0                     length 2, distance 256 - L (2..256); L = 0xFF ends
// The decoder keeps no window: matches copy from the output already written.
//
// The decoder never writes past `limit` bytes, never reads before the start of the output
// and never reads past the end of the stored bytes: a damaged stream ends the decoding with
// a failure status instead of overrunning a buffer.
#pragma once

#include <cstdint>

namespace qor::unpack {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

enum class Status { kOk, kOutOfInput, kBeforeStart, kOutputFull };

struct Result {
  Status status = Status::kOk;
  u32 consumed = 0;  // stream bytes read, bit words included
  u32 produced = 0;  // output bytes written
  // The decoder's work, for what it costs a processor: bits taken, literal bytes and
  // matches decoded, bytes the matches copied.
  u32 bits = 0;
  u32 literals = 0;
  u32 matches = 0;
  u32 match_bytes = 0;
  bool ok() const { return status == Status::kOk; }
};

// Source: `u8 At(u32 i)` for i < size. Sink: `u8 Get(u32 i)` and `void Put(u32 i, u8 v)`
// for i < limit, i counted from the start of the output.
template <class Source, class Sink>
class Decoder {
 public:
  Decoder(const Source& in, u32 in_size, Sink& out, u32 limit)
      : in_(in), size_(in_size), out_(out), limit_(limit) {}

  Result Run() {
    LoadWord();
    for (;;) {
      if (Bit()) {
        const u8 b = Byte();
        if (failed_) return Fail(Status::kOutOfInput);
        if (produced_ >= limit_) return Fail(Status::kOutputFull);
        out_.Put(produced_++, b);
        ++literals_;
        continue;
      }
      const bool long_match = Bit();
      const u8 low = Byte();
      u32 distance = 0;
      u32 length = 2;
      if (long_match) {
        distance = LongDistance(low);
        length = LongLength();
      } else if (Bit()) {
        const u32 v = Bits(3);
        const u32 high = (0xF8 + v - 1) & 0xFF;
        distance = 65536 - (256 * high + low);
      } else {
        if (failed_) return Fail(Status::kOutOfInput);
        if (low == 0xFF) return Done(Status::kOk);
        distance = 256u - low;
      }
      if (failed_) return Fail(Status::kOutOfInput);
      if (distance > produced_) return Fail(Status::kBeforeStart);
      if (length > limit_ - produced_) return Fail(Status::kOutputFull);
      for (u32 i = 0; i < length; ++i, ++produced_) {
        out_.Put(produced_, out_.Get(produced_ - distance));
      }
      ++matches_;
      match_bytes_ += length;
    }
  }

 private:
  Result Done(Status s) const {
    return Result{s, pos_, produced_, bits_taken_, literals_, matches_, match_bytes_};
  }
  Result Fail(Status s) const { return Done(s); }

  void LoadWord() {
    if (pos_ + 2 > size_) {
      failed_ = true;  // only an error if anything more is asked for
      return;
    }
    bits_ = static_cast<u16>(in_.At(pos_) | (in_.At(pos_ + 1) << 8));
    pos_ += 2;
    count_ = 16;
  }

  u32 Bit() {
    if (failed_ || starved_) {
      failed_ = true;
      return 0;
    }
    const u32 b = bits_ & 1u;
    bits_ = static_cast<u16>(bits_ >> 1);
    ++bits_taken_;
    if (--count_ == 0) LoadWord();
    // A refill that found no word is harmless after the last bit of the stream; the
    // failure counts only when a further bit or byte is taken.
    if (failed_) {
      failed_ = false;
      starved_ = true;
    }
    return b;
  }

  u8 Byte() {
    if (failed_ || starved_ || pos_ >= size_) {
      failed_ = true;
      return 0;
    }
    return in_.At(pos_++);
  }

  // Most significant bit first.
  u32 Bits(int n) {
    u32 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }

  u32 LongDistance(u8 low) {
    u32 high = (2 * 0xFF + Bit()) & 0xFF;
    if (!Bit()) {
      u32 d = 2;
      for (int i = 0; i < 3; ++i) {
        if (Bit()) break;
        high = (2 * high + Bit()) & 0xFF;
        d *= 2;
      }
      high = (high - d) & 0xFF;
    }
    return 65536 - (256 * high + low);
  }

  u32 LongLength() {
    for (u32 n = 1; n <= 4; ++n) {
      if (Bit()) return n + 2;
    }
    if (Bit()) return 7 + Bit();
    if (Bit()) return u32{Byte()} + 17;
    return Bits(3) + 9;
  }

  const Source& in_;
  u32 size_;
  Sink& out_;
  u32 limit_;
  u32 pos_ = 0;
  u32 produced_ = 0;
  u16 bits_ = 0;
  int count_ = 0;
  u32 bits_taken_ = 0;
  u32 literals_ = 0;
  u32 matches_ = 0;
  u32 match_bytes_ = 0;
  bool failed_ = false;   // a read found no data
  bool starved_ = false;  // the last refill found no word
};

template <class Source, class Sink>
Result Unpack(const Source& in, u32 in_size, Sink& out, u32 limit) {
  return Decoder<Source, Sink>(in, in_size, out, limit).Run();
}

}  // namespace qor::unpack
