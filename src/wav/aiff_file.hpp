#pragma once

#include "wav/read_failure.hpp"
#include "wav/wav_file.hpp"

#include <cstdint>
#include <span>

namespace partigen {

// Whether `bytes` begin as an AIFF or AIFF-C file: "FORM", a size, "AIFF"
// or "AIFC".
bool looks_like_aiff(std::span<const uint8_t> bytes);

// The AIFF reader: like read_wav_file, over the bytes of a whole file that
// must outlive the recording, whose samples are decoded where they lie as
// they are read.
//
// The chunks are walked by their (big-endian) sizes, with a pad byte after
// each odd-sized one, and the first "COMM" and "SSND" are taken wherever
// they lie; other chunks are skipped. The FORM size is not used. COMM gives
// the channels, the frame count, the sample size (1 to 32 bits, held in
// whole bytes) and the rate as an 80-bit extended number; in AIFF-C also
// the compression type: "NONE", "twos", "in24", "in32" (big-endian
// integers), "sowt", "23ni", "42ni" (little-endian integers), "fl32",
// "FL32", "fl64", "FL64" (big-endian floats). SSND's samples begin its
// offset bytes into its body.
//
// Fewer frames in SSND than COMM counts (a file cut short) gives the whole
// frames it holds, with a warning; with none it is read_fault::truncated_data.
//
// Failures: read_fault::no_format_chunk (no COMM),
// read_fault::no_data_chunk (no SSND), read_fault::truncated_data for no
// frame at all, read_fault::truncated_data (a chunk header cut short, a
// chunk other than SSND that claims more bytes than the file holds, a COMM
// too short for its fields, an SSND offset beyond its body),
// read_fault::unsupported_format (another compression type, a sample size
// outside 1..32, 0 channels, a rate that is no finite number of Hz below
// 2^32, a chosen channel the file lacks).
read_result<wav_recording> read_aiff_file(std::span<const uint8_t> bytes, uint32_t channel = mix_all_channels);

}  // namespace partigen
