#pragma once

#include "wav/samples.hpp"

#include <cstdint>
#include <string>

namespace partigen {

// The verbose sample dump: every sample whose index lies in begin..end
// (both inclusive) and exists in the data, one line each.
std::string sample_dump(const sample_view& samples, int64_t begin, int64_t end);

}  // namespace partigen
