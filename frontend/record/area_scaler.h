// Area scaling of 8-bit picture planes, for video: every output pixel is the mean of the
// source over the rectangle it covers, each source pixel weighed by the part of the
// rectangle it fills. This is what enlarging by whole factors with nearest pixels until
// the picture is at least the target's size, and then reducing it to the target with an
// area filter, gives, whatever the factors: the enlarged pixels are exact copies, so only
// the share of the target pixel that each source pixel fills counts.
//
// So every source pixel keeps the same size in the output (target / source pixels on each
// axis: 4.5 x 5.4 for a 320 x 200 picture in 1440 x 1080), and a source pixel's edge falls
// into one output pixel, which mixes the two sides by how much of it each fills. Nearest
// pixels alone would make some pixels a whole output pixel wider than others; a bilinear
// filter spreads each edge over more than one output pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace qor::frontend {

// One axis of a scaling from `from` to `to` pixels.
class AreaAxis {
 public:
  // The weights of each output pixel sum to this.
  static constexpr int kOne = 256;

  AreaAxis(int from, int to);

  int From() const { return from_; }
  int To() const { return to_; }
  // Output pixel i is covered by source pixels First(i) .. First(i) + Count(i) - 1, with
  // the weights Weights(i)[0 .. Count(i) - 1].
  int First(int i) const { return spans_[static_cast<std::size_t>(i)].first; }
  int Count(int i) const { return spans_[static_cast<std::size_t>(i)].count; }
  const std::uint16_t* Weights(int i) const {
    return weights_.data() + spans_[static_cast<std::size_t>(i)].weights;
  }
  // The most source pixels any output pixel covers.
  int MaxCount() const { return max_count_; }

 private:
  struct Span {
    int first = 0, count = 0, weights = 0;
  };
  int from_, to_;
  std::vector<Span> spans_;
  std::vector<std::uint16_t> weights_;
  int max_count_ = 0;
};

// Scales 8-bit planes of one size into another, separably: each source row across, then
// the rows down. Holds its row buffer; one scaler per thread.
class PlaneScaler {
 public:
  PlaneScaler(int from_w, int from_h, int to_w, int to_h);

  int FromWidth() const { return across_.From(); }
  int FromHeight() const { return down_.From(); }
  int ToWidth() const { return across_.To(); }
  int ToHeight() const { return down_.To(); }

  // `source`: FromHeight rows of FromWidth bytes, `source_pitch` apart; `target`: ToHeight
  // rows of ToWidth bytes, packed. `same_as_above`, when given, is 1 for each source row
  // known to be the row above again (the frame's repeats), which is not scaled twice.
  void Scale(const std::uint8_t* source, int source_pitch, std::uint8_t* target,
             const std::uint8_t* same_as_above = nullptr);

 private:
  void Across(const std::uint8_t* src, std::uint16_t* out) const;

  AreaAxis across_, down_;
  // Across in at most two taps (every enlargement): the first source pixel and the two
  // weights of each output pixel.
  std::vector<int> first2_;
  std::vector<std::uint16_t> weight2_;
  std::vector<std::uint16_t> rows_;  // each source row scaled across, in 256ths
  std::vector<int> row_of_;          // per source row: the row of rows_ that holds it
};

}  // namespace qor::frontend
