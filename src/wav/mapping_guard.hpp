#pragma once

#include <cstddef>

namespace partigen {

// A file mapped into memory dies under its reader when another process
// truncates the file: touching a page past the new end raises SIGBUS, whose
// default action ends the program. A guarded mapping reads such pages as
// zeros instead and remembers that the file shrank, so that the run can
// report it rather than vanish or give results from bytes that are gone.
//
// The guard is one SIGBUS handler, installed with the first guard and kept
// for the rest of the process, over a fixed table of ranges that any thread
// may add to or remove from at any time. A fault in none of the ranges (or
// a SIGBUS sent by a process) goes to the handler that was there before,
// a sanitizer's for one, or gets the default action.
//
// Each range is guarded from the first byte of its mapping to the end of
// its last page. It must stay mapped until unguard_mapping is called, and
// nothing else may be mapped over it meanwhile.

// A slot of the table, or -1 when there is none to be had (every slot in
// use, or the handler could not be installed): the caller then does
// without the mapping.
int guard_mapping(const void* start, std::size_t length);

// True once a read of the range met a page that the file no longer holds
// (it read as zeros). Only while the slot is guarded.
bool mapping_shrank(int index);

// Frees the slot; call before the range is unmapped.
void unguard_mapping(int index);

}  // namespace partigen
