#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

// The levels of "harmonics" in a JSON report, checking that the entries
// count the harmonics from 1 in order.
inline std::vector<int> json_levels(const nlohmann::json& report) {
  std::vector<int> levels;
  for (const auto& h : report.at("harmonics")) {
    EXPECT_EQ(h.at("harmonic").get<int>(), static_cast<int>(levels.size()) + 1);
    levels.push_back(h.at("level").get<int>());
  }
  return levels;
}
