#include "photo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zel_pipeline {

namespace {

// sRGB (D65) to CIE XYZ, and the D65 white: the constants every common
// sRGB-to-Lab conversion uses.
constexpr double kRgbToXyz[3][3] = {{0.412453, 0.357580, 0.180423},
                                    {0.212671, 0.715160, 0.072169},
                                    {0.019334, 0.119193, 0.950227}};
constexpr double kWhite[3] = {0.95047, 1.0, 1.08883};
constexpr double kCubeFrom = 0.008856;

double Clipped(double value) { return std::min(std::max(value, 0.0), 1.0); }

// The nearest 8-bit level of a clipped value; 0 for NaN.
uint32_t LevelOf(double value) {
  return static_cast<uint32_t>(std::max(0.0, value * 255.0 + 0.5));
}

double LinearOfClipped(double value) {
  if (value > 0.04045) return std::pow((value + 0.055) / 1.055, 2.4);
  return value / 12.92;
}

// The linear value of a channel value, remembered in one of 256 slots
// chosen by the value's nearest 8-bit level: an 8-bit photo holds no more
// than 256 values (k / 255) per channel, and pow costs far more than the
// look-up. A slot answers only for the very bits it was filled with, so
// any value, of any photo, gets what the curve gives it.
class LinearCurve {
 public:
  double operator()(double value) {
    value = Clipped(value);
    const size_t slot = LevelOf(value);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (!known_[slot] || bits_[slot] != bits) {
      known_[slot] = true;
      bits_[slot] = bits;
      linear_[slot] = LinearOfClipped(value);
    }
    return linear_[slot];
  }

 private:
  bool known_[256] = {};
  uint64_t bits_[256];
  double linear_[256];
};

double LabCurve(double t) {
  if (t > kCubeFrom) return std::pow(t, 1.0 / 3.0);
  return 7.787 * t + 16.0 / 116.0;
}

// The Lab colour of one pixel's clipped R, G and B.
void LabOfPixel(const double values[3], LinearCurve& linear, double lab[3]) {
  const double rgb[3] = {linear(values[0]), linear(values[1]), linear(values[2])};
  double t[3], f[3];
  for (size_t row = 0; row < 3; ++row) {
    t[row] = (kRgbToXyz[row][0] * rgb[0] + kRgbToXyz[row][1] * rgb[1] +
              kRgbToXyz[row][2] * rgb[2]) /
             kWhite[row];
    f[row] = LabCurve(t[row]);
  }
  lab[0] = t[1] > kCubeFrom ? 116.0 * f[1] - 16.0 : 903.3 * t[1];
  lab[1] = 500.0 * (f[0] - f[1]);
  lab[2] = 200.0 * (f[1] - f[2]);
}

// The Lab colours met so far, one in each of 2^14 slots chosen by a hash
// of the colour's nearest 8-bit levels, a newer colour taking its slot:
// photos repeat their colours (an 8-bit one has about a third as many
// colours as pixels, the same ones mostly near one another), and the cube
// roots cost far more than the look-up. As in LinearCurve, a slot answers
// only for the very bits it was filled with.
class RememberedColours {
 public:
  RememberedColours() : slots_(size_t(1) << kSlotBits) {}

  // The Lab colour of clipped values, until the next call.
  const double* Lab(const double values[3], LinearCurve& linear) {
    uint64_t bits[3];
    uint32_t hash = 0;
    for (size_t c = 0; c < 3; ++c) {
      std::memcpy(&bits[c], &values[c], sizeof bits[c]);
      hash ^= LevelOf(values[c]) * kMix[c];
    }
    Slot& slot = slots_[hash >> (32 - kSlotBits)];
    if (!slot.known || !std::equal(bits, bits + 3, slot.bits)) {
      slot.known = true;
      std::copy(bits, bits + 3, slot.bits);
      LabOfPixel(values, linear, slot.lab);
    }
    return slot.lab;
  }

 private:
  static constexpr unsigned kSlotBits = 14;
  static constexpr uint32_t kMix[3] = {0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du};
  struct Slot {
    bool known = false;
    uint64_t bits[3];
    double lab[3];
  };
  std::vector<Slot> slots_;
};

// Pixels converted at a time: enough that a run's first sight of its
// colours costs little against the look-ups that follow.
constexpr size_t kPixelsPerTask = size_t(1) << 16;

}  // namespace

std::vector<double> LabOf(const Photo& photo, const ParallelFor& parallel) {
  const size_t P = photo.pixels();
  const double* planes[3];
  for (size_t c = 0; c < 3; ++c)
    planes[c] = photo.values + (photo.channels == 3 ? c * P : 0);
  std::vector<double> lab(3 * P);
  // Each run of pixels remembers its own colours: a remembered colour is
  // the very colour the curves give, so the runs need not share them.
  parallel((P + kPixelsPerTask - 1) / kPixelsPerTask, [&](size_t task) {
    LinearCurve linear;
    RememberedColours colours;
    const size_t end = std::min(P, (task + 1) * kPixelsPerTask);
    for (size_t p = task * kPixelsPerTask; p < end; ++p) {
      const double values[3] = {Clipped(planes[0][p]), Clipped(planes[1][p]),
                                Clipped(planes[2][p])};
      const double* colour = colours.Lab(values, linear);
      for (size_t channel = 0; channel < 3; ++channel)
        lab[channel * P + p] = colour[channel];
    }
  });
  return lab;
}

std::vector<double> LabOf(const Photo& photo) { return LabOf(photo, Serially); }

}  // namespace zel_pipeline
