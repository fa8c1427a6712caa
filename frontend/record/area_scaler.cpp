#include "frontend/record/area_scaler.h"

#include <algorithm>
#include <cstdint>

namespace qor::frontend {

// In units of 1 / (from * to) of the axis, source pixel s spans [s * to, (s + 1) * to)
// and output pixel i spans [i * from, (i + 1) * from). A source pixel's weight is its
// overlap with the output pixel; the running sum of the overlaps is rounded to kOne
// parts of `from`, so the weights of each output pixel sum to kOne exactly.
AreaAxis::AreaAxis(int from, int to) : from_(from), to_(to) {
  spans_.reserve(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const std::int64_t lo = std::int64_t{i} * from, hi = lo + from;
    Span span;
    span.first = static_cast<int>(lo / to);
    span.weights = static_cast<int>(weights_.size());
    std::int64_t covered = 0;
    int given = 0;
    for (std::int64_t s = span.first; s * to < hi; ++s) {
      covered += std::min(hi, (s + 1) * to) - std::max(lo, s * to);
      const int upto = static_cast<int>((covered * kOne + from / 2) / from);
      weights_.push_back(static_cast<std::uint16_t>(upto - given));
      given = upto;
      ++span.count;
    }
    max_count_ = std::max(max_count_, span.count);
    spans_.push_back(span);
  }
}

PlaneScaler::PlaneScaler(int from_w, int from_h, int to_w, int to_h)
    : across_(from_w, to_w),
      down_(from_h, to_h),
      rows_(static_cast<std::size_t>(from_h) * static_cast<std::size_t>(to_w)),
      row_of_(static_cast<std::size_t>(from_h)) {
  if (across_.MaxCount() > 2 || from_w < 2) return;
  for (int i = 0; i < to_w; ++i) {
    const std::uint16_t* w = across_.Weights(i);
    int first = across_.First(i);
    std::uint16_t w0 = w[0], w1 = across_.Count(i) == 2 ? w[1] : 0;
    if (first == from_w - 1) {  // a single tap on the last pixel: as the second of two
      --first;
      w1 = w0;
      w0 = 0;
    }
    first2_.push_back(first);
    weight2_.insert(weight2_.end(), {w0, w1});
  }
}

void PlaneScaler::Across(const std::uint8_t* src, std::uint16_t* out) const {
  const int to_w = across_.To();
  if (!first2_.empty()) {
    for (int i = 0; i < to_w; ++i) {
      const std::uint8_t* from = src + first2_[static_cast<std::size_t>(i)];
      out[i] = static_cast<std::uint16_t>(from[0] * weight2_[2 * static_cast<std::size_t>(i)] +
                                          from[1] * weight2_[2 * static_cast<std::size_t>(i) + 1]);
    }
    return;
  }
  for (int i = 0; i < to_w; ++i) {
    const std::uint8_t* from = src + across_.First(i);
    const std::uint16_t* w = across_.Weights(i);
    unsigned sum = 0;
    for (int k = 0; k < across_.Count(i); ++k) sum += unsigned{from[k]} * w[k];
    out[i] = static_cast<std::uint16_t>(sum);
  }
}

void PlaneScaler::Scale(const std::uint8_t* source, int source_pitch, std::uint8_t* target,
                        const std::uint8_t* same_as_above) {
  const std::size_t to_w = static_cast<std::size_t>(across_.To());
  // Across: each source row into to_w sums of kOne-weighed pixels (at most 255 * 256).
  for (int y = 0; y < down_.From(); ++y) {
    const auto at = static_cast<std::size_t>(y);
    if (y > 0 && same_as_above && same_as_above[y]) {
      row_of_[at] = row_of_[at - 1];
      continue;
    }
    row_of_[at] = y;
    Across(source + static_cast<std::ptrdiff_t>(y) * source_pitch, rows_.data() + at * to_w);
  }
  auto row = [&](int y) {
    return rows_.data() + static_cast<std::size_t>(row_of_[static_cast<std::size_t>(y)]) * to_w;
  };
  // Down: each target row from the rows it covers, rounded to the nearest value.
  for (int j = 0; j < down_.To(); ++j) {
    std::uint8_t* out = target + static_cast<std::size_t>(j) * to_w;
    const int first = down_.First(j), count = down_.Count(j);
    const std::uint16_t* w = down_.Weights(j);
    const std::uint16_t* a = row(first);
    if (count == 1 || (count == 2 && row(first + 1) == a)) {
      for (std::size_t x = 0; x < to_w; ++x) out[x] = static_cast<std::uint8_t>((a[x] + 128u) >> 8);
    } else if (count == 2) {
      const std::uint16_t* b = row(first + 1);
      const unsigned wa = w[0], wb = w[1];
      for (std::size_t x = 0; x < to_w; ++x)
        out[x] = static_cast<std::uint8_t>((a[x] * wa + b[x] * wb + 32768u) >> 16);
    } else {
      for (std::size_t x = 0; x < to_w; ++x) {
        unsigned sum = 32768u;
        for (int k = 0; k < count; ++k) sum += row(first + k)[x] * unsigned{w[k]};
        out[x] = static_cast<std::uint8_t>(sum >> 16);
      }
    }
  }
}

}  // namespace qor::frontend
