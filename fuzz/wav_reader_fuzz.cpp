// The WAV reader over arbitrary bytes: the header read, the format test,
// the sample load and the sample dump, as the driver runs them, plus the
// promises that hold for any file.
#include "cli/options.hpp"
#include "cli/stretch.hpp"
#include "fuzz_check.hpp"
#include "wav/sample_dump.hpp"
#include "wav/sample_load.hpp"
#include "wav/samples.hpp"
#include "wav/wav_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace partigen;

namespace {

std::FILE* null_output() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

// A read-only stream over the bytes, as the driver's input file would be.
std::FILE* open_bytes(std::vector<uint8_t>& copy) {
  if (copy.empty()) return std::fopen("/dev/null", "rb");
  return fmemopen(copy.data(), copy.size(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  std::FILE* file = open_bytes(copy);
  FUZZ_CHECK(file != nullptr);

  const std::vector<uint8_t> head = read_header_bytes(file);
  FUZZ_CHECK(head.size() == std::min(size, wav_header_size) && std::equal(head.begin(), head.end(), data));
  const read_result<riff_header> riff = read_riff_header(head);
  const read_result<format_chunk> format = read_format_chunk(head);
  const read_result<data_chunk_header> chunk = read_data_chunk_header(head);
  FUZZ_CHECK(riff.ok() == (size >= 12 && std::memcmp(data, "RIFF", 4) == 0));
  if (format) std::fputs(format_listing(*format).c_str(), null_output());
  if (!riff || !format || !chunk) {
    std::fclose(file);
    return 0;
  }
  FUZZ_CHECK(size >= wav_header_size);
  std::fputs(data_chunk_listing(*chunk).c_str(), null_output());

  // The load runs for every complete header: the driver gates it by the
  // format test, but the load itself must hold for any size.
  const uint32_t claimed = chunk->data_size;
  const uint64_t available = size - wav_header_size;
  const read_result<std::vector<uint8_t>> load = load_samples(file, claimed);
  std::fclose(file);
  if (claimed <= uint32_t{std::numeric_limits<int32_t>::max()} && claimed <= available) {
    FUZZ_CHECK(load.ok());
    FUZZ_CHECK(load->size() == claimed);
    FUZZ_CHECK(std::equal(load->begin(), load->end(), data + wav_header_size));
  } else {
    FUZZ_CHECK(!load.ok() && load.error().kind == read_fault::truncated_data);
    const auto held = static_cast<int32_t>(std::min<uint64_t>(available, claimed));
    FUZZ_CHECK(load.error().message == "unexpected end of file\n" + std::to_string(held) + "\n" +
                                           std::to_string(static_cast<int32_t>(claimed)) + "\n");
    return 0;
  }

  const sample_view samples{*load, format->bits_per_sample == 8};
  FUZZ_CHECK(samples.count() == static_cast<int64_t>(samples.eight_bit ? claimed : claimed / 2));
  if (check_format(*format)) {
    const sample_range range = complete_stretch(run_options{}, claimed, format->block_align);
    std::fputs(sample_dump(samples, range.begin, range.end).c_str(), null_output());
  }
  // Stretches that reach past the data at either end print only what exists.
  const std::string whole =
      sample_dump(samples, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  FUZZ_CHECK(whole == sample_dump(samples, 0, samples.count() - 1));
  std::fputs(sample_dump(samples, samples.count() - 2, samples.count() + 2).c_str(), null_output());
  return 0;
}
