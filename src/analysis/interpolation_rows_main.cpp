// Run by the build: writes the source of interpolation_row_table, the rows
// of form_interpolation_rows() as hexadecimal literals, which hold every
// bit of each value.
//
// usage: partigen_interpolation_rows OUTPUT.cpp

#include "analysis/interpolation_rows.hpp"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: partigen_interpolation_rows OUTPUT.cpp\n", stderr);
    return 2;
  }
  const std::vector<double> rows = partigen::form_interpolation_rows();
  // Written beside its place and renamed when whole, so that a build
  // stopped halfway never leaves a table cut short that looks made.
  const std::string partial = std::string(argv[1]) + ".partial";
  std::FILE* out = std::fopen(partial.c_str(), "w");
  if (out == nullptr) {
    std::perror(partial.c_str());
    return 1;
  }
  std::fputs("// Written by partigen_interpolation_rows when the program is built.\n"
             "#include \"analysis/interpolation_rows.hpp\"\n\n"
             "namespace partigen {\n\n"
             "alignas(64) constinit const std::array<double, interpolation_row_values> interpolation_row_table{\n",
             out);
  for (std::size_t i = 0; i < rows.size(); ++i) std::fprintf(out, "%a,%c", rows[i], i % 4 == 3 ? '\n' : ' ');
  std::fputs("};\n\n}  // namespace partigen\n", out);
  if (std::fclose(out) != 0 || std::rename(partial.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
