// Writes the seed corpus of the fuzz targets:
//   partigen_make_corpus DIR   ->   DIR/wav_reader/*, DIR/wav_file/*, DIR/run/*, DIR/recording/*, DIR/aiff/*
// Every seed is a small file made here from explicit header fields. The
// seeds of the compressed formats come from tests/data/formats/make_formats.py.
#include "run_input.hpp"
#include "support/aiff_builder.hpp"
#include "support/riff_builder.hpp"
#include "support/wav_builder.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Set from the command line in main before any seed is written; seed() builds every path from it.
std::filesystem::path root;

// Each call writes root/target/name and creates the target directory the first time; two seeds
// with the same name in one target would leave only the last.
void seed(const char* target, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path dir = root / target;
  std::filesystem::create_directories(dir);
  write_file((dir / name).string(), bytes);
}

// One period of a few partials, `count` samples.
std::vector<int16_t> tone(int count, double scale = 12000.0) {
  std::vector<int16_t> samples;
  for (int i = 0; i < count; ++i) {
    // phase makes one full cycle over count samples, so the samples are exactly one period.
    const double phase = 2.0 * 3.141592653589793 * i / count;
    // The sum sin + 0.5 sin 3x + 0.25 cos 5x stays within ±1.75, so the default scale of 12000
    // peaks near 21000 and fits int16_t.
    samples.push_back(static_cast<int16_t>(scale * (std::sin(phase) + 0.5 * std::sin(3 * phase) + 0.25 * std::cos(5 * phase))));
  }
  return samples;
}

// Unsigned 8-bit samples centred on 128.
std::vector<uint8_t> tone8(int count) {
  std::vector<uint8_t> samples;
  // At scale 60 the values stay within ±105, so 128 + s lies between 23 and 233 and never wraps.
  for (const int16_t s : tone(count, 60.0)) samples.push_back(static_cast<uint8_t>(128 + s));
  return samples;
}

// The builder is taken by value, so each change applies to a copy and the shared good builder
// stays untouched for the next seed.
wav_builder with(wav_builder wav, const std::function<void(wav_builder&)>& change) {
  change(wav);
  return wav;
}

void reader_seeds() {
  const wav_builder good = wav_builder::pcm16(tone(64));
  const std::vector<uint8_t> good_bytes = good.bytes();
  seed("wav_reader", "empty", {});
  seed("wav_reader", "riff-only", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'});
  // In the usual 44-byte layout the fmt body spans bytes 20 to 35, so 30 bytes end inside it.
  seed("wav_reader", "cut-in-format", std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + 30));
  // 40 bytes keep the data chunk id but not its four-byte size.
  seed("wav_reader", "cut-in-data-header", std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + 40));
  seed("wav_reader", "rifx", with(good, [](wav_builder& w) { w.riff_tag = "RIFX"; }).bytes());
  seed("wav_reader", "rf64", with(good, [](wav_builder& w) { w.riff_tag = "RF64"; }).bytes());
  seed("wav_reader", "tag-with-zero", with(good, [](wav_builder& w) { w.fmt_tag = "fmt"; }).bytes());
  // A declared size of 18 with the two extra bytes actually present.
  seed("wav_reader", "format-18-body", with(good, [](wav_builder& w) {
         w.fmt_size = 18;
         w.fmt_extra = {0, 0};
       }).bytes());
  // The same declared size of 18, but only the 16 usual bytes follow, so the size and the body
  // disagree.
  seed("wav_reader", "format-size-18-body-16", with(good, [](wav_builder& w) { w.fmt_size = 18; }).bytes());
  // The extra bytes spell out a whole fact chunk: its id, a size of 4 and the little-endian value
  // 64.
  seed("wav_reader", "fact-chunk-first", with(good, [](wav_builder& w) {
         w.fmt_extra = {'f', 'a', 'c', 't', 4, 0, 0, 0, 64, 0, 0, 0};
       }).bytes());
  seed("wav_reader", "pcm16-64", good_bytes);
  seed("wav_reader", "pcm8-100", wav_builder::pcm8(tone8(100)).bytes());
  // Block alignments that disagree with one channel of 8 or 16 bits, which would need 1 and 2.
  seed("wav_reader", "pcm8-align2", with(wav_builder::pcm8(tone8(50)), [](wav_builder& w) { w.block_align = 2; }).bytes());
  seed("wav_reader", "pcm16-align1", with(good, [](wav_builder& w) { w.block_align = 1; }).bytes());
  // Each of these changes a header field while the data stays the 16-bit mono samples of good.
  seed("wav_reader", "stereo", with(good, [](wav_builder& w) { w.channels = 2; }).bytes());
  seed("wav_reader", "float-tag", with(good, [](wav_builder& w) { w.format_tag = 3; }).bytes());
  seed("wav_reader", "extensible-tag", with(good, [](wav_builder& w) { w.format_tag = 0xFFFE; }).bytes());
  seed("wav_reader", "bits-24", with(good, [](wav_builder& w) { w.bits_per_sample = 24; }).bytes());
  seed("wav_reader", "align-0", with(good, [](wav_builder& w) { w.block_align = 0; }).bytes());
  seed("wav_reader", "data-size-0", with(good, [](wav_builder& w) { w.data.clear(); }).bytes());
  // Seven bytes is not a whole number of 2-byte samples.
  seed("wav_reader", "data-size-7", with(good, [](wav_builder& w) { w.data.resize(7); }).bytes());
  // The header claims 200 bytes, but only 100 follow before the file ends.
  seed("wav_reader", "data-ends-early", with(good, [](wav_builder& w) { w.data_size = 200; w.data.resize(100); }).bytes());
  // The header claims 100 bytes while the 128 bytes of 64 samples follow, so data is left after
  // the claimed chunk.
  seed("wav_reader", "data-after-chunk", with(good, [](wav_builder& w) { w.data_size = 100; }).bytes());
  // Claimed sizes on either side of the signed 32-bit limit and at the unsigned maximum, all far
  // beyond the file.
  seed("wav_reader", "claims-2g", with(good, [](wav_builder& w) { w.data_size = 0x80000000u; }).bytes());
  seed("wav_reader", "claims-2g-minus-1", with(good, [](wav_builder& w) { w.data_size = 0x7FFFFFFFu; }).bytes());
  seed("wav_reader", "claims-4g", with(good, [](wav_builder& w) { w.data_size = 0xFFFFFFFFu; }).bytes());
  seed("wav_reader", "pcm16-5000", wav_builder::pcm16(tone(5000)).bytes());
}

// A seed of the general reader: the channel choice byte (0 mixes), then the file.
void file_seed(const std::string& name, uint8_t channel, const std::vector<uint8_t>& file) {
  // The first byte is the channel the fuzz target reads; the file follows it.
  std::vector<uint8_t> bytes = {channel};
  bytes.insert(bytes.end(), file.begin(), file.end());
  seed("wav_file", name, bytes);
}

void file_seeds() {
  // Only the tag, channel count and bit depth are set; every other field keeps its format_fields
  // default.
  const auto format = [](uint16_t tag, uint16_t channels, uint16_t bits) {
    format_fields f;
    f.tag = tag;
    f.channels = channels;
    f.bits = bits;
    return f;
  };
  // The minimal layout: fmt, then data, with no other chunks.
  const auto plain = [](const format_fields& f, const std::vector<uint8_t>& data) {
    return riff_builder{}.chunk("fmt ", format_body(f)).chunk("data", data).bytes();
  };
  // The short tag is turned into the sub-format GUID that the extensible fmt body carries.
  const auto extensible = [](const format_fields& f, uint16_t sub_tag, const std::vector<uint8_t>& data) {
    return riff_builder{}
        .chunk("fmt ", extensible_format_body(f, sub_format_guid(sub_tag)))
        .chunk("data", data)
        .bytes();
  };
  const std::vector<int16_t> wave = tone(48, 9000.0);
  std::vector<int32_t> wave24;
  std::vector<float> wave_float;
  std::vector<double> wave_double;
  for (const int16_t s : wave) {
    // s * 256 moves the 16-bit value into the top of 24 bits, and the 17 makes the low byte
    // non-zero; for example, 1000 becomes 256017.
    wave24.push_back(s * 256 + 17);
    // Dividing by 32768 maps the 16-bit range onto [-1, 1).
    wave_float.push_back(static_cast<float>(s) / 32768.0f);
    wave_double.push_back(s / 32768.0);
  }
  const std::vector<uint8_t> pcm16 = pcm16_bytes(wave);
  const std::vector<uint8_t> fmt16 = format_body(format(1, 1, 16));

  file_seed("pcm16-mono", 0, plain(format(1, 1, 16), pcm16));
  // 64 bytes of 8-bit stereo: 32 frames.
  file_seed("pcm8-stereo-mix", 0, plain(format(1, 2, 8), tone8(64)));
  // LIST comes before fmt; its ISFT entry has size 3 ("pg" and a zero) and one pad byte to reach
  // an even length. The channel byte picks the second channel.
  file_seed("pcm24-stereo-list-first-ch2", 2,
            riff_builder{}
                .chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'p', 'g', 0, 0})
                .chunk("fmt ", format_body(format(1, 2, 24)))
                .chunk("data", pcm24_bytes(wave24))
                .bytes());
  // Six 32-bit samples in three channels make two frames and include both int32_t extremes; the
  // channel byte picks the last channel.
  file_seed("pcm32-three-ch3", 3,
            plain(format(1, 3, 32), pcm32_bytes({1, -2, 2147483647, -2147483647 - 1, 5, 6})));
  // The fact value 24 is the frame count: 48 floats over two channels.
  file_seed("float32-stereo-fact", 0,
            riff_builder{}
                .chunk("fmt ", format_body(format(3, 2, 32), true))
                .chunk("fact", {24, 0, 0, 0})
                .chunk("data", float32_bytes(wave_float))
                .bytes());
  // 48 doubles over six channels: 8 frames.
  file_seed("float64-six", 0, plain(format(3, 6, 64), float64_bytes(wave_double)));
  // Extensible bodies with sub-format tags 1 (PCM), 3 (float) and 6 (A-law).
  file_seed("extensible-pcm24-ch1", 1, extensible(format(1, 2, 24), 1, pcm24_bytes(wave24)));
  file_seed("extensible-float32", 0, extensible(format(3, 1, 32), 3, float32_bytes(wave_float)));
  file_seed("extensible-alaw", 0, extensible(format(1, 1, 8), 6, tone8(32)));
  // A three-byte bext chunk between fmt and data; its odd size needs a pad byte before data.
  file_seed("odd-bext-padded", 0,
            riff_builder{}
                .chunk("fmt ", fmt16)
                .chunk("bext", {'a', 'b', 'c'})
                .chunk("data", pcm16)
                .bytes());
  // The data comes before fmt, with a JUNK chunk in between, so the reader cannot take fmt first.
  file_seed("data-before-fmt", 0,
            riff_builder{}.chunk("data", pcm16).chunk("JUNK", {0, 0, 0, 0}).chunk("fmt ", fmt16).bytes());
  // The data chunk claims 0xFFFFFFFF bytes while the file ends right after the 96 real ones.
  file_seed("data-claims-4g", 0,
            riff_builder{}.chunk("fmt ", fmt16).chunk_claiming("data", 0xFFFFFFFFu, pcm16).bytes());
  // Sizes that streaming writers leave, the sizes of RF64 and BW64 files, and
  // a recording cut short.
  file_seed("data-size-0-last", 0, riff_builder{}.chunk("fmt ", fmt16).chunk_claiming("data", 0, pcm16).bytes());
  // A data chunk that is really empty, with a chunk after it.
  file_seed("data-size-0-then-list", 0,
            riff_builder{}.chunk("fmt ", fmt16).chunk("data", {}).chunk("LIST", {'I', 'N', 'F', 'O'}).bytes());
  // Stereo data that claims 1000 bytes when only 96 follow.
  file_seed("data-cut-short", 0,
            riff_builder{}.chunk("fmt ", format_body(format(1, 2, 16))).chunk_claiming("data", 1000, pcm16).bytes());
  // In RF64 the RIFF size and the data size are both 0xFFFFFFFF, and the real data size and frame
  // count (pcm16.size() / 2, two bytes per mono frame) go in the ds64 body.
  file_seed("rf64-ds64", 0, [&] {
    riff_builder riff;
    riff.riff_tag = "RF64";
    riff.riff_size = 0xFFFFFFFFu;
    return riff.chunk("ds64", ds64_body(0, pcm16.size(), pcm16.size() / 2))
        .chunk("fmt ", fmt16)
        .chunk_claiming("data", 0xFFFFFFFFu, pcm16)
        .chunk("LIST", {'I', 'N', 'F', 'O'})
        .bytes();
  }());
  // The ds64 table gives JUNK its real size of 6 while JUNK and data both claim 0xFFFFFFFF; the
  // data size inside ds64 is zero.
  file_seed("bw64-ds64-table", 2, [&] {
    riff_builder riff;
    riff.riff_tag = "BW64";
    riff.riff_size = 0xFFFFFFFFu;
    return riff.chunk("ds64", ds64_body(0, 0, 0, {{"JUNK", 6}}))
        .chunk_claiming("JUNK", 0xFFFFFFFFu, {0, 0, 0, 0, 0, 0})
        .chunk("fmt ", format_body(format(1, 2, 24)))
        .chunk_claiming("data", 0xFFFFFFFFu, pcm24_bytes(wave24))
        .bytes();
  }());
  // Nothing but a LIST chunk that claims 4 GB: there is no fmt and no data.
  file_seed("list-claims-4g", 0, riff_builder{}.chunk_claiming("LIST", 0xFFFFFFFFu, {1, 2, 3, 4}).bytes());
  // The file ends two bytes into the next chunk's header.
  file_seed("cut-in-chunk-header", 0, riff_builder{}.chunk("fmt ", fmt16).raw({'d', 'a'}).bytes());
  // 14 bytes of the 16-byte PCM body: the trailing bits-per-sample field is dropped.
  file_seed("fmt-14-bytes", 0,
            riff_builder{}.chunk("fmt ", {fmt16.begin(), fmt16.begin() + 14}).chunk("data", pcm16).bytes());
  // Tag 0x11 with 4-bit samples, a compressed format in a plain fmt chunk.
  file_seed("ima-adpcm", 0, plain(format(0x11, 1, 4), std::vector<uint8_t>(64, 0x37)));
  // The channel bytes 5 and 255 ask for channels that a two-channel file does not have.
  file_seed("channel-out-of-range", 5, plain(format(1, 2, 16), pcm16));
  file_seed("channel-max", 255, plain(format(1, 2, 16), pcm16));
  file_seed("zero-channels", 0, plain(format(1, 0, 16), pcm16));
  // A block alignment of 2 where 16-bit stereo needs 4.
  file_seed("bad-align", 0, [&] {
    format_fields f = format(1, 2, 16);
    f.block_align = 2;
    return plain(f, pcm16);
  }());
}

// The settings are taken by value; the WAV bytes are attached and the whole is encoded as a seed
// of the run target.
void run_seed(const std::string& name, run_input in, const std::vector<uint8_t>& wav) {
  in.wav = wav;
  seed("run", name, encode_run_input(in));
}

void run_seeds() {
  // 200 samples; wav8 is 8-bit at 22050 Hz, long16 has 4500 samples, silent has 96 zeros, and
  // prime has 4093 samples, a prime count.
  const std::vector<uint8_t> wav16 = wav_builder::pcm16(tone(200)).bytes();
  const std::vector<uint8_t> wav8 = with(wav_builder::pcm8(tone8(150)), [](wav_builder& w) { w.samples_per_sec = 22050; }).bytes();
  const std::vector<uint8_t> long16 = wav_builder::pcm16(tone(4500)).bytes();
  const std::vector<uint8_t> silent = wav_builder::pcm16(std::vector<int16_t>(96, 0)).bytes();
  const std::vector<uint8_t> prime = wav_builder::pcm16(tone(4093)).bytes();
  // The arguments are positional: flags, begin, end, length, quant, trunc.
  const auto settings = [](uint8_t flags, int32_t b, int32_t e, int32_t l, int32_t q, int32_t t) {
    run_input in;
    in.flags = flags;
    in.begin = b;
    in.end = e;
    in.length = l;
    in.quant = q;
    in.trunc = t;
    return in;
  };
  // Both ka1_named and ka1_exists are set, together with the file's size and the byte it is filled
  // with.
  const auto with_ka1 = [](run_input in, uint16_t size, uint8_t fill) {
    in.flags |= run_flags::ka1_named | run_flags::ka1_exists;
    in.ka1_size = size;
    in.ka1_fill = fill;
    return in;
  };
  using namespace run_flags;
  // The baseline that the other run seeds vary: no flags, quant 1 and trunc 64.
  run_seed("defaults", settings(0, 0, 0, 0, 1, 64), wav16);
  run_seed("verbose", settings(verbose, 0, 0, 0, 1, 64), wav16);
  run_seed("stale-out", settings(stale_out, 0, 0, 0, 1, 64), wav16);
  run_seed("pcm8-q2", settings(0, 0, 0, 0, 2, 20), wav8);
  run_seed("stretch-b-e", settings(0, 20, 119, 0, 1, 16), wav16);
  run_seed("stretch-b-l", settings(0, 10, 0, 100, 1, 16), wav16);
  run_seed("q3", settings(0, 0, 0, 0, 3, 40), wav16);
  // 4500 samples, more than 4096, with no -e given.
  run_seed("default-end-4095", settings(0, 0, 0, 0, 1, 64), long16);
  run_seed("prime-4093", settings(0, 0, 0, 0, 1, 8), prime);
  run_seed("silent", settings(0, 0, 0, 0, 1, 64), silent);
  run_seed("ka1-1060", with_ka1(settings(0, 0, 0, 0, 1, 64), 1060, 3), wav16);
  run_seed("ka1-1100-t16", with_ka1(settings(0, 0, 0, 0, 1, 16), 1100, 200), wav16);
  run_seed("ka1-t100", with_ka1(settings(0, 0, 0, 0, 1, 100), 1060, 0), wav16);
  run_seed("ka1-t0", with_ka1(settings(0, 0, 0, 0, 1, 0), 1060, 9), wav16);
  run_seed("ka1-t-3", with_ka1(settings(0, 0, 0, 0, 1, -3), 1060, 9), wav16);
  run_seed("ka1-short", with_ka1(settings(0, 0, 0, 0, 1, 64), 1000, 1), wav16);
  // A ka1 file is named but does not exist.
  run_seed("ka1-missing", settings(ka1_named, 0, 0, 0, 1, 64), wav16);
  // The ka1 name points to a directory.
  run_seed("ka1-directory", settings(ka1_named | ka1_is_dir, 0, 0, 0, 1, 64), wav16);
  run_seed("out-blocked", with_ka1(settings(out_blocked, 0, 0, 0, 1, 64), 1060, 5), wav16);
  run_seed("ka1-silent", with_ka1(settings(0, 0, 0, 0, 1, 64), 1200, 77), silent);
  // Truncation at 4096 and at one more.
  run_seed("t4096", settings(0, 0, 0, 0, 1, 4096), wav16);
  run_seed("t4097", with_ka1(settings(0, 0, 0, 0, 1, 4097), 1060, 5), wav16);
  run_seed("q0", with_ka1(settings(0, 0, 0, 0, 0, 64), 1060, 5), wav16);
  // Regions that cannot hold: begin after end, end past the 200 samples, and a negative begin.
  run_seed("begin-after-end", settings(0, 150, 100, 0, 1, 64), wav16);
  run_seed("end-outside", settings(stale_out, 0, 200, 0, 1, 64), wav16);
  run_seed("begin-negative", settings(0, -1, 0, 0, 1, 64), wav16);
  run_seed("too-many-points", settings(0, 0, 4096, 0, 1, 64), long16);
  // quant 11 with end at 9.
  run_seed("no-points", settings(0, 0, 9, 0, 11, 64), wav16);
  // int32_t extremes in every numeric field.
  run_seed("limits", settings(verbose, 2147483647, 0, 2147483647, -2147483647 - 1, 2147483647), wav16);
  // begin 100 plus length 2147483647 goes beyond INT32_MAX.
  run_seed("length-overflow", settings(0, 100, 0, 2147483647, 1, 64), wav16);
  // A stereo header over mono data.
  run_seed("unsupported", settings(verbose, 0, 0, 0, 1, 64),
           with(wav_builder::pcm16(tone(50)), [](wav_builder& w) { w.channels = 2; }).bytes());
  // A data size of 2^31 over 100 real bytes.
  run_seed("truncated", with_ka1(settings(0, 0, 0, 0, 1, 64), 1060, 5),
           with(wav_builder::pcm16(tone(50)), [](wav_builder& w) { w.data_size = 0x80000000u; }).bytes());
  run_seed("not-riff", with_ka1(settings(verbose, 0, 0, 0, 1, 64), 1060, 5),
           with(wav_builder::pcm16(tone(50)), [](wav_builder& w) { w.riff_tag = "RIFX"; }).bytes());
  run_seed("empty-data", settings(verbose, 0, 0, 0, 1, 64), wav_builder::pcm16({}).bytes());
}

// A recording of a few periods of a tone whose period is not a whole
// number of samples, behind the settings of the recording target.
void recording_seeds() {
  std::vector<int16_t> mono;
  std::vector<int32_t> stereo24;
  for (int i = 0; i < 1600; ++i) {
    // A period of 36.37 samples at 8000 Hz (about 220 Hz), not a whole number, over 1600 samples,
    // about 44 periods.
    const double phase = 2.0 * 3.141592653589793 * i / 36.37;
    // The sum stays within ±1.8, so 9000 fits int16_t and 2e6 fits 24 bits.
    const double v = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase);
    mono.push_back(static_cast<int16_t>(9000 * v));
    // Two interleaved channels with the same waveform at different levels.
    stereo24.push_back(static_cast<int32_t>(2e6 * v));
    stereo24.push_back(static_cast<int32_t>(1e6 * v));
  }
  // The same format_fields is changed to 24-bit stereo after plain is built, so plain and layered
  // differ only in these fields.
  format_fields format;
  format.sample_rate = 8000;
  const std::vector<uint8_t> plain = simple_wav(format, pcm16_bytes(mono));
  format.bits = 24;
  format.channels = 2;
  // INFO with an ISFT entry of size 2: "x" and a zero.
  const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 2, 0, 0, 0, 'x', 0};
  const std::vector<uint8_t> layered =
      riff_builder{}.chunk("LIST", list).chunk("fmt ", format_body(format)).chunk("data", pcm24_bytes(stereo24)).bytes();
  // flags: mode in the low two bits, 4 -v, 8 a region, 16 a ka1 file, 32
  // --json, 64 --each; channel; -b; -e; value.
  const auto with = [](std::vector<uint8_t> settings, const std::vector<uint8_t>& wav) {
    settings.insert(settings.end(), wav.begin(), wav.end());
    return settings;
  };
  seed("recording", "auto", with({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, plain));
  // 16 asks for a ka1 file, 4 for -v.
  seed("recording", "auto-ka1-verbose", with({16 | 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, plain));
  seed("recording", "auto-region", with({8, 0, 100, 0, 0x20, 3, 0, 0, 0, 0}, plain));
  seed("recording", "period", with({1, 0, 0, 0, 0, 0, 0x35, 0x0E, 0, 0}, plain));       // 36.37
  seed("recording", "frequency", with({2 | 16, 0, 0, 0, 0, 0, 0x7E, 0x55, 0, 0}, plain));  // 219.50
  seed("recording", "any-wav", with({3, 0, 0, 0, 0, 0, 0, 40, 0, 0}, plain));
  seed("recording", "any-wav-json", with({3 | 32, 0, 0, 0, 0, 0, 0, 0, 0, 0}, plain));
  seed("recording", "auto-json-each", with({32 | 64, 0, 0, 0, 0, 0, 0, 0, 0, 0}, plain));
  // The channel byte 2 picks the quieter second channel of the 24-bit stereo file.
  seed("recording", "stereo-24-channel-2", with({0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, layered));
  // Written to a pipe: the RIFF and data sizes say 2^32-1. And the same
  // samples in an RF64 file.
  std::vector<uint8_t> streamed = plain;
  // Bytes 4 to 7 hold the RIFF size and bytes 40 to 43 the data size in the 44-byte header of
  // plain; both become 0xFFFFFFFF.
  for (const std::size_t at : {std::size_t{4}, std::size_t{40}}) {
    for (std::size_t i = 0; i < 4; ++i) streamed[at + i] = 0xFF;
  }
  riff_builder rf64;
  rf64.riff_tag = "RF64";
  rf64.riff_size = 0xFFFFFFFFu;
  const std::vector<uint8_t> mono_bytes = pcm16_bytes(mono);
  format_fields mono_format;
  mono_format.sample_rate = 8000;
  // ds64 carries the real byte count and the frame count of the mono samples; the data chunk is
  // added at the call below.
  rf64.chunk("ds64", ds64_body(0, mono_bytes.size(), mono.size())).chunk("fmt ", format_body(mono_format));
  seed("recording", "auto-streamed", with({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, streamed));
  seed("recording", "auto-rf64", with({0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                      rf64.chunk_claiming("data", 0xFFFFFFFFu, mono_bytes).bytes()));
  // 800 zero bytes under a default format.
  seed("recording", "silence", with({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, simple_wav(format_fields{}, std::vector<uint8_t>(800, 0))));
}

}  // namespace

// AIFF layouts; the first byte of each seed is the fuzz target's channel.
void aiff_seeds() {
  // The channel byte goes in front of the file, as the fuzz target expects.
  const auto with_channel = [](uint8_t channel, std::vector<uint8_t> file) {
    file.insert(file.begin(), channel);
    return file;
  };
  std::vector<uint8_t> pcm;
  // High byte first: AIFF stores its samples big-endian, unlike the WAV seeds.
  for (const int16_t s : tone(64)) pcm.push_back(static_cast<uint8_t>(s >> 8)), pcm.push_back(static_cast<uint8_t>(s));
  aiff_builder plain;
  // Mono, 64 frames of 16 bits at 44100 Hz, matching the 64 samples.
  plain.chunk("COMM", comm_body(1, 64, 16, 44100)).chunk("SSND", ssnd_body(pcm));
  seed("aiff", "pcm16", with_channel(0, plain.bytes()));
  aiff_builder stereo;
  stereo.form_type = "AIFC";
  // An AIFC file with "sowt" compression, SSND before COMM, and 32 stereo frames that are exactly
  // the 128 bytes; the channel byte picks channel 2.
  stereo.chunk("FVER", {0xA2, 0x80, 0x51, 0x40}).chunk("SSND", ssnd_body(pcm, 3)).chunk("COMM", comm_body(2, 32, 16, 48000, "sowt"));
  seed("aiff", "sowt-stereo-ssnd-first", with_channel(2, stereo.bytes()));
  aiff_builder floats;
  floats.form_type = "AIFC";
  // 16 frames of 4 bytes use exactly the first 64 bytes, read as floats.
  floats.chunk("COMM", comm_body(1, 16, 32, 96000, "fl32")).chunk("SSND", ssnd_body(std::vector<uint8_t>(pcm.begin(), pcm.begin() + 64)));
  seed("aiff", "fl32", with_channel(0, floats.bytes()));
  aiff_builder cut;
  // COMM claims 9999 frames of 24 bits while SSND holds 30 bytes, ten frames.
  cut.chunk("COMM", comm_body(1, 9999, 24, 22050)).chunk("SSND", ssnd_body(std::vector<uint8_t>(pcm.begin(), pcm.begin() + 30)));
  seed("aiff", "cut-short-24", with_channel(1, cut.bytes()));
}

// Exits with 2 on wrong usage and 0 once every seed function has run.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: partigen_make_corpus DIR\n", stderr);
    return 2;
  }
  // Set before any seed function runs, since seed() builds every path from it.
  root = argv[1];
  reader_seeds();
  file_seeds();
  run_seeds();
  recording_seeds();
  aiff_seeds();
  return 0;
}
