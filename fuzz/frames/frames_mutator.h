// fuzz_frames' structure-aware mutation. The stream is a chain of frames, each a run
// count, a start offset and its runs, where an odd control byte carries its words: a byte
// inserted or removed anywhere puts every later frame out of step, so the decoder reads
// garbage from there on and never the frames of the stream. Here most steps change one
// frame as frames are made (a run's words, its control byte with the words that go with
// it, a run added or taken away, the start offset), or the order of whole frames, and
// then write the stream again with each run count matching its runs. Other steps give a
// frame a run count that lies, move the end mark, or leave the input to the byte mutation.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/mutation.h"

namespace qor::fuzz {

struct FrameImage {
  struct Run {
    std::uint8_t control = 0;
    std::vector<std::uint8_t> words;  // (control >> 1) words when control is odd
  };
  struct Frame {
    std::uint16_t start = 0;
    std::vector<Run> runs;
    std::optional<std::uint16_t> count;  // a run count that differs from runs.size()
  };
  std::vector<Frame> frames;
  std::vector<std::uint8_t> tail;  // from the end mark, or the first frame cut short, on

  // The complete frames from the start of the stream; none when there is not one.
  static std::optional<FrameImage> Parse(std::span<const std::uint8_t> b) {
    FrameImage image;
    std::size_t pos = 0;
    auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); };
    while (pos + 4 <= b.size() && word(pos) != 0xFFFF) {
      Frame f;
      const std::uint16_t count = word(pos);
      f.start = word(pos + 2);
      std::size_t p = pos + 4;
      bool whole = true;
      for (std::uint16_t r = 0; r < count && whole; ++r) {
        if (p >= b.size()) {
          whole = false;
          break;
        }
        Run run;
        run.control = b[p++];
        const std::size_t n = (run.control & 1) ? 2u * (run.control >> 1) : 0;
        if (p + n > b.size()) {
          whole = false;
          break;
        }
        run.words.assign(b.begin() + static_cast<std::ptrdiff_t>(p),
                         b.begin() + static_cast<std::ptrdiff_t>(p + n));
        p += n;
        f.runs.push_back(std::move(run));
      }
      if (!whole) break;
      image.frames.push_back(std::move(f));
      pos = p;
    }
    if (image.frames.empty()) return std::nullopt;
    image.tail.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.end());
    return image;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    auto put16 = [&](std::uint16_t v) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (const Frame& f : frames) {
      put16(f.count.value_or(static_cast<std::uint16_t>(f.runs.size())));
      put16(f.start);
      for (const Run& r : f.runs) {
        out.push_back(r.control);
        out.insert(out.end(), r.words.begin(), r.words.end());
      }
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }

  // A run as the frames hold them: a copy of 1 to 127 words or a skip of up to 254 bytes.
  static Run RandomRun(Dice& dice) {
    Run r;
    if (dice.Below(2)) {
      r.control = static_cast<std::uint8_t>(2 * (1 + dice.Below(127)) + 1);
      r.words.resize(2u * (r.control >> 1));
      for (auto& b : r.words) b = dice.Byte();
    } else {
      r.control = static_cast<std::uint8_t>(2 * dice.Below(128));
    }
    return r;
  }

  void MutateFrame(Frame& f, Dice& dice, const ByteMutator& mutate) {
    const std::size_t step = f.runs.empty() ? 2 : dice.Below(6);
    Run* run = f.runs.empty() ? nullptr : &f.runs[dice.Below(f.runs.size())];
    switch (step) {
      case 0: {  // the words of a run, their number kept even and below 128
        MutatePiece(run->words, 254, dice, mutate);
        run->words.resize(std::min<std::size_t>(run->words.size() & ~std::size_t{1}, 254));
        run->control = static_cast<std::uint8_t>(run->words.size() + 1);
        break;
      }
      case 1: {  // another control byte, with the words it asks for
        run->control = dice.Byte();
        const std::size_t n = (run->control & 1) ? 2u * (run->control >> 1) : 0;
        const std::size_t had = run->words.size();
        run->words.resize(n);
        for (std::size_t i = had; i < n; ++i) run->words[i] = dice.Byte();
        break;
      }
      case 2:
        f.runs.insert(f.runs.begin() + static_cast<std::ptrdiff_t>(dice.Below(f.runs.size() + 1)),
                      RandomRun(dice));
        break;
      case 3:
        f.runs.erase(f.runs.begin() + static_cast<std::ptrdiff_t>(run - f.runs.data()));
        break;
      case 4:
        f.start = dice.Near(f.start);
        break;
      default:
        f.count = dice.Near(static_cast<std::uint16_t>(f.runs.size()));
    }
  }

  void Mutate(Dice& dice, const ByteMutator& mutate) {
    const std::size_t k = dice.Below(frames.size());
    switch (dice.Below(8)) {
      case 0:  // a frame again, elsewhere
        frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(dice.Below(frames.size() + 1)),
                      frames[k]);
        break;
      case 1:  // a frame fewer
        if (frames.size() > 1) frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      case 2:  // two frames change places
        std::swap(frames[k], frames[dice.Below(frames.size())]);
        break;
      case 3:  // the end mark behind frame k, or none at all
        if (dice.Below(2)) {
          frames.resize(k + 1);
          tail = {0xFF, 0xFF};
        } else {
          tail.clear();
        }
        break;
      default:
        MutateFrame(frames[k], dice, mutate);
    }
  }
};

// The mutation as libFuzzer calls it: data[0, size) becomes at most max_size bytes.
inline std::size_t MutateFrames(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                unsigned seed, const ByteMutator& mutate) {
  Dice dice(seed);
  std::optional<FrameImage> image =
      PlainMutationOnly() ? std::nullopt : FrameImage::Parse({data, size});
  if (!image || dice.Below(8) == 0) return mutate(data, size, max_size);
  image->Mutate(dice, mutate);
  const std::vector<std::uint8_t> out = image->Bytes();
  if (out.size() > max_size || out.empty()) return mutate(data, size, max_size);
  std::copy(out.begin(), out.end(), data);
  return out.size();
}

}  // namespace qor::fuzz
