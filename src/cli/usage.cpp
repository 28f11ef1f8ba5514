#include "cli/usage.hpp"

#include "cli/exit_status.hpp"

namespace {
constexpr const char* usage = "usage: partigen [options] foo.wav [bar.ka1]\n";
}

failure usage_failure(fault kind) {
  return {kind, std::string(usage) + "partigen -h for a help screen\n" + "code " +
                    std::to_string(exit_status_for(kind)) + "\n"};
}

std::string help_text() {
  return std::string("partigen version 0.1\n") + usage +
         "-h:  print this help\n"
         "-bN: sample point to begin with (default 0)\n"
         "-eN: sample point to end with (default begin+100)\n"
         "-tN: truncate at N harmonics (default 64)\n"
         "-v:  be verbose (print harmonics and all sample data)\n";
}
