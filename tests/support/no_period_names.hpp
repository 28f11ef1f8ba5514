#pragma once

#include "analysis/period.hpp"

using namespace partigen;

// The reason a search found no period, as a test's message names it.
inline const char* reason_name(no_period reason) {
  switch (reason) {
    case no_period::silence:
      return "silence";
    case no_period::too_short:
      return "too short";
    case no_period::noise:
      return "noise";
    case no_period::out_of_range:
      return "out of range";
    case no_period::unsteady:
      return "unsteady";
    case no_period::inharmonic:
      return "inharmonic";
    case no_period::ambiguous:
      return "ambiguous";
  }
  return "?";
}

// What a search came to, as a test's message names it.
inline const char* reason_name(const period_search& search) { return search ? "found" : reason_name(search.error().reason); }
