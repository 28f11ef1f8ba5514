/*
 * Turns a correlation peak's unexplained share and bend into a bound, in samples, on how far noise
 * may have moved its lag.
 */
#include "analysis/period/peak.hpp"

namespace partigen {

namespace period_stages {

double lag_uncertainty(const peak& p, int64_t width, bool rough, double noise) {
  const double unexplained = std::max(std::min(1.0 - p.value, noise), 1e-12);
  // The floor keeps an unmeasured bend of 0 from dividing by zero.
  const double bend = std::max(p.bend, 1e-12);
  const auto w = static_cast<double>(width);
  const double moved = std::sqrt(unexplained / (w * bend)) + 0.9 * unexplained / (bend * std::sqrt(w));
  return std::max(0.05, 4.0 * moved) + (rough ? 1.0 / (w * bend) : 0.0);
}

}  // namespace period_stages

}  // namespace partigen
