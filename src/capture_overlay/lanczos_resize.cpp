/*
 * Resamples an RGBA image with a Lanczos3 filter in two separable passes. taps_for precomputes the
 * first source sample and normalised weights for each output column or row. resize_lanczos3
 * applies the horizontal taps to every source row into a float buffer, then the vertical taps
 * across those rows, rounding and clamping the results to bytes. Alpha is filtered the same way as
 * the colours.
 */
#include "capture_overlay/lanczos_resize.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace snapveil::capture_overlay {

namespace {

double sinc(double x) {
  // sinc(0) is defined as 1 here so that the division never becomes 0/0.
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

// The window is zero outside |x| < 3, so each output sample only reaches three filter widths to
// either side.
double lanczos3(double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

/** The source samples and normalised weights that make up one output sample. */
struct Taps {
  uint32_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> taps_for(uint32_t source_length, uint32_t target_length) {
  const double ratio = static_cast<double>(source_length) / target_length;
  // When shrinking, the filter is widened by the ratio. Example: 400 to 200 gives ratio 2 and a
  // support of 6 source samples on each side; enlarging keeps the support at 3.
  const double filter_scale = std::max(ratio, 1.0);
  const double support = 3.0 * filter_scale;
  std::vector<Taps> all(target_length);
  for (uint32_t i = 0; i < target_length; ++i) {
    // The centre of output pixel i in source coordinates. Example: i = 0 at ratio 2 gives centre
    // 1.0, midway between source samples 0 and 1.
    const double centre = (i + 0.5) * ratio;
    // The tap range is clipped to [0, source_length), so edge pixels get fewer taps.
    const auto left = static_cast<int64_t>(std::max(0.0, std::floor(centre - support)));
    const auto right = static_cast<int64_t>(std::min<double>(source_length, std::ceil(centre + support)));
    Taps& taps = all[i];
    taps.first = static_cast<uint32_t>(left);
    double sum = 0.0;
    for (int64_t k = left; k < right; ++k) {
      const double w = lanczos3((k + 0.5 - centre) / filter_scale);
      taps.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Dividing by the sum makes the weights add up to 1, so a flat colour stays flat even where
    // the edge clipped some taps away.
    if (sum != 0.0) {
      for (auto& w : taps.weights) w = static_cast<float>(w / sum);
    }
  }
  return all;
}

// Negative lobes can push a sum below 0 or above 255; this rounds and clamps it back into byte
// range.
uint8_t to_byte(float value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

RgbaImage resize_lanczos3(const RgbaImage& source, uint32_t width, uint32_t height) {
  const uint32_t sw = source.width;
  const uint32_t sh = source.height;
  const auto horizontal = taps_for(sw, width);
  const auto vertical = taps_for(sh, height);

  // Horizontal pass into floats (sh rows of `width` pixels), then the vertical pass.
  std::vector<float> rows(static_cast<size_t>(sh) * width * 4);
  for (uint32_t y = 0; y < sh; ++y) {
    const uint8_t* in = source.pixels.data() + static_cast<size_t>(y) * sw * 4;
    float* out = rows.data() + static_cast<size_t>(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      const Taps& taps = horizontal[x];
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < taps.weights.size(); ++k) {
        const uint8_t* p = in + (static_cast<size_t>(taps.first) + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += taps.weights[k] * p[c];
      }
      std::copy(acc, acc + 4, out + static_cast<size_t>(x) * 4);
    }
  }

  RgbaImage result{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  const size_t row_floats = static_cast<size_t>(width) * 4;
  std::vector<float> acc(row_floats);
  for (uint32_t y = 0; y < height; ++y) {
    const Taps& taps = vertical[y];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (size_t k = 0; k < taps.weights.size(); ++k) {
      const float w = taps.weights[k];
      const float* row = rows.data() + (static_cast<size_t>(taps.first) + k) * row_floats;
      for (size_t i = 0; i < row_floats; ++i) acc[i] += w * row[i];
    }
    uint8_t* out = result.pixels.data() + static_cast<size_t>(y) * row_floats;
    for (size_t i = 0; i < row_floats; ++i) out[i] = to_byte(acc[i]);
  }
  return result;
}

}  // namespace snapveil::capture_overlay
