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
    if (std::isnan(value)) return LinearOfClipped(value);  // no slot for it
    const size_t slot = static_cast<size_t>(value * 255.0 + 0.5);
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

}  // namespace

std::vector<double> LabOf(const Photo& photo) {
  const size_t P = photo.pixels();
  const double* planes[3];
  for (size_t c = 0; c < 3; ++c)
    planes[c] = photo.values + (photo.channels == 3 ? c * P : 0);
  std::vector<double> lab(3 * P);
  LinearCurve linear;
  for (size_t p = 0; p < P; ++p) {
    const double rgb[3] = {linear(planes[0][p]), linear(planes[1][p]),
                           linear(planes[2][p])};
    double t[3], f[3];
    for (size_t row = 0; row < 3; ++row) {
      t[row] = (kRgbToXyz[row][0] * rgb[0] + kRgbToXyz[row][1] * rgb[1] +
                kRgbToXyz[row][2] * rgb[2]) /
               kWhite[row];
      f[row] = LabCurve(t[row]);
    }
    lab[p] = t[1] > kCubeFrom ? 116.0 * f[1] - 16.0 : 903.3 * t[1];
    lab[P + p] = 500.0 * (f[0] - f[1]);
    lab[2 * P + p] = 200.0 * (f[1] - f[2]);
  }
  return lab;
}

}  // namespace zel_pipeline
