#include "cli/driver.hpp"

#include <malloc.h>

int main(int argc, char** argv) {
  // The room a stage of the analysis gives back is kept for the next: each
  // takes a few hundred kilobytes, and room handed back to the system and
  // taken again costs a page fault for every page. Blocks of 32 MB or more
  // (a long recording's samples) still come and go whole.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  return partigen::partigen_main(argc, argv);
}
