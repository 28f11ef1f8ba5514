// The long options that read the WAV files people have and find or take
// the period of the tone, run as the built program.
#include "analysis/level_scale.hpp"
#include "support/cli_case.hpp"
#include "support/ka1_oracle.hpp"
#include "support/moving_tone.hpp"
#include "support/riff_builder.hpp"
#include "support/tone.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace partigen;

namespace {

using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The fields of the "tone:" line, by name.
std::map<std::string, std::string> tone_fields(const std::string& out) {
  // Given "tone: frequency=220.0 period=200.4", this returns frequency→220.0 and period→200.4.
  // Words without '=' are skipped, and output with no tone line gives an empty map.
  std::map<std::string, std::string> fields;
  const std::size_t start = out.find("tone: ");
  if (start == std::string::npos) return fields;
  // When no newline follows, find returns npos, the length works out huge, and substr stops at the
  // end of the text.
  std::istringstream line(out.substr(start + 6, out.find('\n', start) - start - 6));
  for (std::string word; line >> word;) {
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return fields;
}

// The levels a table of `rows` rows must show for these amplitudes of
// harmonics 1, 2, ...: the strongest of them all reads 127.
std::vector<int> exact_levels(const std::vector<double>& amplitudes, std::size_t rows) {
  // Each amplitude is divided by the largest, so the strongest harmonic has ratio 1. Rows past the
  // given amplitudes read 0: for example, {1.0, 0.0, 0.2} over 5 rows gives level_for_ratio of 1,
  // 0 and 0.2, then 0 and 0.
  const double strongest = *std::max_element(amplitudes.begin(), amplitudes.end());
  std::vector<int> levels;
  for (std::size_t h = 0; h < rows; ++h) levels.push_back(h < amplitudes.size() ? level_for_ratio(amplitudes[h] / strongest) : 0);
  return levels;
}

// Each value is rounded to the nearest integer after scaling and offsetting. For example, 8-bit
// samples use scale 60 and offset 128, which maps -1..1 onto 68..188.
template <class T>
std::vector<T> scaled(const std::vector<double>& tone, double scale, double offset = 0.0) {
  std::vector<T> out;
  for (const double v : tone) out.push_back(static_cast<T>(std::lround(v * scale + offset)));
  return out;
}

// Builds two-channel frames, first then second. The length is taken from first, so second must
// hold at least as many values.
template <class T>
std::vector<T> interleaved(const std::vector<T>& first, const std::vector<T>& second) {
  std::vector<T> out;
  for (std::size_t i = 0; i < first.size(); ++i) {
    out.push_back(first[i]);
    out.push_back(second[i]);
  }
  return out;
}

struct recording_case {
  const char* what;
  tone_recipe recipe;
  // The second argument is a plain sine at 1.2345 times the tone's frequency. Only the stereo
  // encoders use it, for the channel that is not analysed.
  std::function<bytes(const std::vector<double>&, const std::vector<double>&)> encode;  // the tone, another tone
  std::vector<std::string> options;
  int level_floor;  // harmonics at or above this level must read within 1
};

format_fields format_of(uint16_t tag, uint16_t bits, uint16_t channels, uint32_t rate) {
  format_fields format;
  format.tag = tag;
  format.bits = bits;
  format.channels = channels;
  format.sample_rate = rate;
  return format;
}

// A LIST body of type INFO holding one ISFT subchunk. The subchunk declares 5 bytes and carries
// one more zero, because RIFF pads odd-sized chunks to an even length.
const bytes list_chunk = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 5, 0, 0, 0, 'd', 'a', 'w', '1', 0, 0};

// Each case encodes the same kind of tone in a different layout and runs it with -t24 and a ka1
// file. The pitch, the period, the levels above the case's floor, the ka1 patch, and the rate and
// length of out.wav must all match the recipe.
TEST(CliRecording, AutoFindsThePeriodOfEachKindOfRecording) {
  tone_random random(5);
  // The fixed seed makes the tones the same on every run. Zero phases remove one source of
  // variation.
  const auto recipe = [&](tone_shape shape, double rate, double frequency) {
    return shaped_recipe(shape, rate, frequency, random, tone_phases::zero);
  };
  const recording_case cases[] = {
      {"16-bit, LIST before fmt and after data", recipe(tone_shape::sawtooth, 44100, 220.7),
       [](const auto& tone, const auto&) {
         return riff_builder{}
             .chunk("LIST", list_chunk)
             .chunk("fmt ", format_body(format_of(1, 16, 1, 44100)))
             .chunk("data", pcm16_bytes(scaled<int16_t>(tone, 9000)))
             .chunk("LIST", list_chunk)
             .bytes();
       },
       {"--auto"}, 40},
      {"24-bit stereo, extensible, mixed", recipe(tone_shape::odd, 48000, 97.3),
       [](const auto& tone, const auto&) {
         // Scaled by 2e6, the samples sit well inside the 24-bit range of ±8388608.
         const auto samples = scaled<int32_t>(tone, 2e6);
         return riff_builder{}
             .chunk("fmt ", extensible_format_body(format_of(1, 24, 2, 48000), sub_format_guid(1)))
             .chunk("fact", {0, 0, 0, 0})
             .chunk("data", pcm24_bytes(interleaved(samples, samples)))
             .bytes();
       },
       {"--auto"}, 40},
      {"float, the second channel chosen", recipe(tone_shape::formant, 22050, 131.0),
       [](const auto& tone, const auto& other) {
         // The first channel carries the other tone and the second carries the tone under test, so
         // the right pitch only comes out if --channel=2 is obeyed.
         std::vector<float> first, second;
         for (const double v : other) first.push_back(static_cast<float>(0.25 * v));
         for (const double v : tone) second.push_back(static_cast<float>(0.25 * v));
         return simple_wav(format_of(3, 32, 2, 22050), float32_bytes(interleaved(first, second)));
       },
       {"--auto", "--channel=2"}, 40},
      {"64-bit float at 96 kHz, weak fundamental", recipe(tone_shape::weak_fundamental, 96000, 440.0),
       [](const auto& tone, const auto&) {
         std::vector<double> samples;
         for (const double v : tone) samples.push_back(0.3 * v);
         return simple_wav(format_of(3, 64, 1, 96000), float64_bytes(samples));
       },
       {"--auto"}, 40},
      {"32-bit integer, sparse", recipe(tone_shape::sparse, 44100, 61.9),
       [](const auto& tone, const auto&) {
         // 3e8 uses a good share of the 32-bit range, which ends near ±2.1e9.
         return simple_wav(format_of(1, 32, 1, 44100), pcm32_bytes(scaled<int32_t>(tone, 3e8)));
       },
       {"--auto"}, 40},
      {"8-bit, coarse", recipe(tone_shape::sawtooth, 11025, 300.0),
       [](const auto& tone, const auto&) {
         // Only 8 bits of depth, so the level floor for this case is raised from 40 to 80.
         return simple_wav(format_of(1, 8, 1, 11025), pcm8_bytes(scaled<uint8_t>(tone, 60, 128)));
       },
       {"--auto"}, 80},
      {"a given period", recipe(tone_shape::sawtooth, 44100, 220.7),
       [](const auto& tone, const auto&) {
         return simple_wav(format_of(1, 16, 1, 44100), pcm16_bytes(scaled<int16_t>(tone, 9000)));
       },
       {"--period=199.81875849569552"}, 40},
      {"a given frequency", recipe(tone_shape::odd, 48000, 97.3),
       [](const auto& tone, const auto&) {
         return simple_wav(format_of(1, 16, 1, 48000), pcm16_bytes(scaled<int16_t>(tone, 9000)));
       },
       {"--frequency=97.3"}, 40},
  };
  for (const recording_case& c : cases) {
    SCOPED_TRACE(c.what);
    tone_recipe other = c.recipe;
    // The other tone: a single partial, detuned far enough that it shares no period with the tone.
    other.frequency *= 1.2345;
    other.amplitudes = {1.0};
    const std::vector<double> tone = make_tone(c.recipe);
    temp_dir dir;
    write_file(dir.file("in.wav"), c.encode(tone, make_tone(other)));
    write_file(dir.file("x.ka1"), ka1_with_checksum(1100, 7));
    std::vector<std::string> args = c.options;
    // The case's options come first, then the common arguments.
    for (const char* arg : {"-t24", "in.wav", "x.ka1"}) args.push_back(arg);
    const program_result result = run_partigen(args, dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const auto fields = tone_fields(result.out);
    ASSERT_TRUE(fields.count("frequency") && fields.count("period") && fields.count("periods")) << result.out;
    // The tolerance is relative: at 220.7 Hz it is about ±0.0022 Hz.
    EXPECT_NEAR(std::stod(fields.at("frequency")), c.recipe.frequency, c.recipe.frequency * 1e-5);
    // Period times frequency must give the sample rate: for example, 199.8188 samples × 220.7 Hz ≈
    // 44100.
    EXPECT_NEAR(std::stod(fields.at("period")) * c.recipe.frequency, c.recipe.sample_rate, c.recipe.sample_rate * 1e-5);

    const std::vector<int> expected = exact_levels(c.recipe.amplitudes, 24);
    const std::vector<int> levels = table_levels(result.out);
    ASSERT_EQ(levels.size(), 24u);
    for (std::size_t h = 0; h < 24; ++h) {
      // Only levels at or above the case's floor are checked, and each must be within 1. Weaker
      // harmonics are not checked.
      if (expected[h] >= c.level_floor) {
        EXPECT_NEAR(levels[h], expected[h], 1) << "harmonic " << h + 1;
      }
    }
    // The expected patch is built from the levels the program printed, so this checks how the ka1
    // file is written, not the analysis.
    EXPECT_EQ(read_file(dir.file("x.ka1")), expected_ka1_patch(ka1_with_checksum(1100, 7), levels));

    // out.wav holds the analysed periods at the recording's rate.
    const bytes wave = read_file(dir.file("out.wav"));
    ASSERT_GE(wave.size(), 44u);
    // In a 44-byte canonical header, bytes 24 to 27 hold the sample rate, little-endian.
    const uint32_t rate = uint32_t{wave[24]} | uint32_t{wave[25]} << 8 | uint32_t{wave[26]} << 16 | uint32_t{wave[27]} << 24;
    EXPECT_EQ(rate, static_cast<uint32_t>(c.recipe.sample_rate));
    const double periods = std::stod(fields.at("periods"));
    // The data bytes divided by two give the count of 16-bit mono samples. That count must equal
    // periods × period to within half a sample.
    EXPECT_NEAR((static_cast<double>(wave.size()) - 44) / 2, periods * std::stod(fields.at("period")), 0.5);
  }
}

TEST(CliRecording, AnyWavAloneAnalysesTheStretchAsTheClassicRunDoes) {
  tone_recipe one_period;
  // 44100/220.5 gives exactly 200 samples per period.
  one_period.frequency = 220.5;  // 200 samples
  one_period.amplitudes = {1.0, 0.0, 0.2, 0.1, 0.05};
  one_period.seconds = 200.0 / 44100.0;
  const std::vector<int16_t> period = scaled<int16_t>(make_tone(one_period), 8000);
  const bytes canonical = wav_builder::pcm16(period).bytes();
  temp_dir classic;
  write_file(classic.file("in.wav"), canonical);
  // The classic run on the canonical file gives the reference output and out.wav that both other
  // layouts must reproduce byte for byte.
  const program_result expected = run_partigen({"-t20", "-q2", "in.wav"}, classic.path());
  ASSERT_EQ(expected.status, 0);

  // The same samples behind other chunks, and as stereo with --channel.
  const bytes layouts[] = {
      riff_builder{}.chunk("JUNK", {1, 2, 3}).chunk("fmt ", format_body(format_of(1, 16, 1, 44100)))
          .chunk("data", pcm16_bytes(period)).bytes(),
      simple_wav(format_of(1, 16, 2, 44100), pcm16_bytes(interleaved(std::vector<int16_t>(200, 5), period))),
  };
  const std::vector<std::string> options[] = {{"--any-wav"}, {"--channel=2"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    temp_dir dir;
    write_file(dir.file("in.wav"), layouts[i]);
    std::vector<std::string> args = options[i];
    for (const char* arg : {"-t20", "-q2", "in.wav"}) args.push_back(arg);
    const program_result result = run_partigen(args, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir.file("out.wav")), read_file(classic.file("out.wav")));
  }
}

TEST(CliRecording, RecordingsWithoutAPeriodAndBadLongOptionsWriteNothing) {
  tone_random random(9);
  const auto mono16 = [](const std::vector<double>& samples) {
    return simple_wav(format_of(1, 16, 1, 44100), pcm16_bytes(scaled<int16_t>(samples, 9000)));
  };
  // One second of Gaussian noise with a standard deviation of 0.3, from a fixed seed.
  std::vector<double> noise(44100);
  for (double& v : noise) v = 0.3 * random.gaussian();
  // Half a second of a sine at each frequency, from the tone maker.
  const auto sine = [](double frequency) {
    tone_recipe recipe;
    recipe.frequency = frequency;
    recipe.amplitudes = {1.0};
    recipe.seconds = 0.5;
    return make_tone(recipe);
  };
  std::vector<double> chord = sine(261.63);
  // The third is mistuned by a factor of 1.0013, about 2.25 cents, so the two notes share no
  // period.
  const std::vector<double> third = sine(329.63 * 1.0013);
  for (std::size_t i = 0; i < chord.size(); ++i) chord[i] += third[i];
  // This sits at 0.47 of the sample rate, above the 0.45 limit the error message names.
  const std::vector<double> high = sine(0.47 * 44100);
  tone_recipe two_partials;
  two_partials.amplitudes = {1.0, 0.5};
  const bytes tone = mono16(make_tone(two_partials));
  moving_tone glide;
  glide.sample_rate = 44100.0;
  glide.amplitudes = {1.0, 0.5, 0.3};
  // 700 cents is a fifth, well beyond the one-semitone glide the message allows.
  glide.drift_cents = 700.0;
  const std::vector<double> glide_over_a_fifth = make_moving_tone(glide);
  // A voice whose pitch falls a major third as it speaks, 103 Hz to 81,
  // with a little jitter: every probe shows a period, each its own.
  moving_tone falling_voice;
  falling_voice.sample_rate = 22050.0;
  falling_voice.frequency = 91.5;
  falling_voice.seconds = 0.7;
  falling_voice.drift_cents = -420.0;
  falling_voice.jitter_cents = 5.0;
  for (int h = 1; h <= 24; ++h) {
    const double f = 91.5 * h;
    // A bump centred on 700 Hz with a width of 300, plus a 1/h tail, so the strongest partials lie
    // well above the fundamental.
    falling_voice.amplitudes.push_back(std::exp(-std::pow((f - 700.0) / 300.0, 2)) + 0.3 / h);
  }
  // A bell: partials at 1, 2.756, 5.404 and 8.933 times the lowest, each
  // dying away faster than the one below it.
  std::vector<double> bell(88200);
  const double bell_ratios[] = {1.0, 2.756, 5.404, 8.933};
  const double bell_amplitudes[] = {1.0, 0.5, 0.3, 0.2};
  for (std::size_t i = 0; i < bell.size(); ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Partial k dies at rate k+1 per second, over two seconds of samples.
      bell[i] += 0.3 * bell_amplitudes[k] * std::exp(-t * static_cast<double>(k + 1)) *
                 std::sin(2.0 * std::numbers::pi * 1046.5 * bell_ratios[k] * t);
    }
  }
  // Format tag 0x11 with 4 bits per sample. The program names this encoding IMA ADPCM and refuses
  // it.
  const bytes ima = simple_wav(format_of(0x11, 4, 1, 44100), bytes(400, 0));
  // The data chunk claims 1000 bytes but holds one, less than a single 2-byte frame. This is
  // refused with status 7, while a file cut inside a later frame is read with a warning.
  const bytes cut = riff_builder{}.chunk("fmt ", format_body(format_of(1, 16, 1, 44100)))
                        .chunk_claiming("data", 1000, bytes(1, 0)).bytes();
  // The statuses group as follows here: 12 for no period found, 21 for a bad option, 9 for an
  // impossible stretch or period, 11 for a channel or encoding the file lacks, and 7 for a
  // truncated chunk.
  const struct {
    const char* what;
    bytes file;
    std::vector<std::string> options;
    int status;
    std::string err;
  } cases[] = {
      {"silence", mono16(std::vector<double>(44100, 0.0)), {"--auto"}, 12,
       "no tone to analyse: samples 0 to 44099 are silent; choose where the tone sounds with -b and -e\n"},
      {"noise", mono16(noise), {"--auto"}, 12,
       "no period in samples 0 to 44099: they sound like noise; choose where a tone sounds with -b and -e, or give "
       "its pitch with --frequency\n"},
      {"a chord", mono16(chord), {"--auto"}, 12,
       "no steady period in samples 0 to 22049: the pitch glides further than a semitone, or notes sound with no "
       "common period; choose one note with -b and -e, or give its pitch with --frequency\n"},
      {"a bad period", tone, {"--period=x"}, 21, "--period=x: needs a period of at least 2 samples, as in --period=100.5\n"},
      {"-q with --auto", tone, {"--auto", "-q2"}, 21, "-q2: points are not summed when the period is known\n"},
      {"an empty region", tone, {"--auto", "-b900", "-e800"}, 9, "stretch 900 to 800 is empty\n"},
      {"a period longer than the points", tone, {"--period=5000"}, 9,
       "a period of 5000 samples (8.82 Hz) is longer than the 4096 points of the analysis: take one period with -b "
       "and -e and sum samples with -q instead\n"},
      {"a period too short to hold a wave", tone, {"--period=1.5"}, 21,
       "--period=1.5: needs a period of at least 2 samples, as in --period=100.5\n"},
      {"a frequency at half the rate", tone, {"--frequency=22050"}, 21,
       "--frequency=22050: at or above half the sample rate of 44100 Hz, where no tone can be\n"},
      {"a period longer than the region", tone, {"--period=3000", "-e3010"}, 9,
       "samples 0 to 3010 hold no whole period of 3000 samples with room around it\n"},
      {"a channel the file lacks", tone, {"--auto", "--channel=2"}, 11,
       "channel 2 was chosen, but this .wav has 1 channel\n"},
      {"a tone above the range", mono16(high), {"--auto"}, 12,
       "no period within reach in samples 0 to 22049: the tone lies above 0.45 of the sample rate, or below 10.77 Hz, "
       "whose period is longer than the 4096 points of the analysis\n"},
      {"a hint an octave below the tone", tone, {"--frequency=220"}, 12,
       "no steady period within a semitone of 200.4545455 samples (220 Hz) in samples 0 to 44099: take this period "
       "as it is with --exact, or choose where the tone holds with -b and -e\n"},
      {"a voice whose pitch falls", simple_wav(format_of(1, 16, 1, 22050), pcm16_bytes(scaled<int16_t>(make_moving_tone(falling_voice), 9000))),
       {"--auto"}, 12,
       "no steady period in samples 0 to 15433: the pitch glides further than a semitone, or notes sound with no "
       "common period; choose one note with -b and -e, or give its pitch with --frequency\n"},
      {"a bell", mono16(bell), {"--auto"}, 12,
       "no period in samples 0 to 88199: the tone's partials form no harmonic series (as a bell's or a mallet's do), "
       "so no period holds them; give the pitch heard with --frequency and --exact\n"},
      {"one sample that is not silent", simple_wav(format_of(1, 16, 1, 44100), pcm16_bytes({5000})), {"--auto"}, 12,
       "too few samples to find a period in samples 0 to 0\n"},
      {"a recording with no samples", simple_wav(format_of(1, 16, 1, 44100), {}), {"--auto"}, 9,
       "in.wav holds no samples: the recording is empty\n"},
      {"a glide over a fifth", mono16(glide_over_a_fifth), {"--auto"}, 12,
       "no steady period in samples 0 to 66149: the pitch glides further than a semitone, or notes sound with no "
       "common period; choose one note with -b and -e, or give its pitch with --frequency\n"},
      {"--exact without a period", tone, {"--auto", "--exact"}, 21,
       "--exact: only with --period or --frequency, which it takes as they are\n"},
      {"IMA ADPCM", ima, {"--any-wav"}, 11, "unsupported encoding: IMA ADPCM\n"},
      {"a data chunk cut short before its first frame", cut, {"--auto"}, 7,
       "the \"data\" chunk at byte 36 claims 1000 bytes but holds 1\n"},
  };
  // Every refusal must leave standard output empty, create no out.wav and leave the ka1 file's
  // 1060 bytes of 1 as they were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_file(dir.file("in.wav"), c.file);
    write_file(dir.file("x.ka1"), bytes(1060, 1));
    std::vector<std::string> args = c.options;
    args.push_back("in.wav");
    args.push_back("x.ka1");
    const program_result result = run_partigen(args, dir.path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));
    EXPECT_EQ(read_file(dir.file("x.ka1")), bytes(1060, 1));
  }
}

// A tone the sieve and the search cannot settle (its strongest partial the
// 21st, the fundamental 25 dB below it, under a vibrato of half a
// semitone) is refused with the pitches it might have, never read at one
// of them with status 0. Neither pitch named is yet the 880 Hz it has.
TEST(CliRecording, AToneItCannotReadSurelyIsRefusedNotMisread) {
  moving_tone tone;
  tone.sample_rate = 48000.0;
  tone.frequency = 880.0;
  tone.vibrato_cents = 50.0;
  for (int h = 1; h <= 23; ++h) {
    // Harmonic 1 sits at -25 dB. The others follow a bell curve that peaks at 0 dB on harmonic 21:
    // for example, harmonic 18 gets -25 + 25·e^-0.5 ≈ -9.8 dB.
    const double db = h == 1 ? -25.0 : -25.0 + 25.0 * std::exp(-0.5 * std::pow((h - 21) / 3.0, 2));
    tone.amplitudes.push_back(std::pow(10.0, db / 20.0));
  }
  temp_dir dir;
  write_file(dir.file("in.wav"), simple_wav(format_of(1, 16, 1, 48000), pcm16_bytes(scaled<int16_t>(make_moving_tone(tone), 9000))));
  const program_result result = run_partigen({"--auto", "in.wav"}, dir.path());
  EXPECT_EQ(result.status, 12) << result.out;
  EXPECT_EQ(result.out, "");
  // Only the start and end of the message are fixed. The two pitches named between them are not
  // checked.
  EXPECT_TRUE(result.err.starts_with("no sure pitch in samples 0 to 71999: either ")) << result.err;
  EXPECT_TRUE(result.err.ends_with(" Hz: give the pitch with --frequency\n")) << result.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));
}

// Silence before the tone or after it, digital or with a faint noise
// floor, is not where the tone is: the stretch lies inside the tone, and
// the pitch read is the same to a cent or two (a vibrato's mean depends a
// little on which of its cycles are taken).
TEST(CliRecording, SilenceAtEitherEndNeitherDecidesTheVerdictNorTheStretch) {
  moving_tone sung;
  sung.sample_rate = 44100.0;
  sung.frequency = 220.0;
  sung.seconds = 2.0;
  sung.vibrato_cents = 30.0;
  sung.amplitudes = {1.0, 0.8, 0.5, 0.6, 0.3, 0.2, 0.1};
  const std::vector<double> tone = make_moving_tone(sung);
  // Zeros are added before and after the tone, then Gaussian noise over everything, tone included.
  // The seed is reset to 3 in each call, so every case gets the same noise sequence.
  const auto padded = [&](double before, double after, double floor) {
    std::vector<double> samples(static_cast<std::size_t>(before * 44100.0), 0.0);
    samples.insert(samples.end(), tone.begin(), tone.end());
    samples.resize(samples.size() + static_cast<std::size_t>(after * 44100.0), 0.0);
    tone_random random(3);
    for (double& v : samples) v += floor * random.gaussian();
    return samples;
  };
  const struct {
    const char* what;
    double before, after, floor;
  } cases[] = {
      {"the tone alone", 0.0, 0.0, 0.0},       {"0.1 s of silence before", 0.1, 0.0, 0.0},
      {"0.75 s of silence after", 0.0, 0.75, 0.0}, {"silence at both ends", 0.3, 0.75, 0.0},
      {"a noise floor 60 dB down at both ends", 0.3, 0.75, 0.001},
  };
  double first_frequency = 0.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_file(dir.file("in.wav"), simple_wav(format_of(1, 16, 1, 44100), pcm16_bytes(scaled<int16_t>(padded(c.before, c.after, c.floor), 9000))));
    const program_result result = run_partigen({"--auto", "in.wav"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const auto fields = tone_fields(result.out);
    const double frequency = std::stod(fields.at("frequency"));
    // The first case, the tone alone, sets the reference. Every case must read within 2 cents of
    // it.
    if (first_frequency == 0.0) first_frequency = frequency;
    EXPECT_NEAR(1200.0 * std::log2(frequency / first_frequency), 0.0, 2.0);
    const std::string stretch = fields.at("stretch");
    // The stretch field reads "from..to", in samples.
    const double from = std::stod(stretch.substr(0, stretch.find("..")));
    const double to = std::stod(stretch.substr(stretch.find("..") + 2));
    // The stretch must start no earlier than the tone's first sample and end no later than its
    // last, whatever padding surrounds it.
    EXPECT_GE(from, c.before * 44100.0);
    EXPECT_LE(to, c.before * 44100.0 + static_cast<double>(tone.size()));
  }
}

// The same samples as a program writes them to a pipe (sizes left at
// 0xFFFFFFFF or 0), as an RF64 or BW64 file, or cut short in the middle of
// a frame, give the same analysis; only the cut-short one warns.
TEST(CliRecording, StreamedAndLargeFormatWavsReadAsTheirSamples) {
  tone_recipe recipe;
  recipe.amplitudes = {1.0, 0.5, 0.25};
  recipe.seconds = 0.3;
  const bytes samples = pcm16_bytes(scaled<int16_t>(make_tone(recipe), 9000));
  const bytes fmt = format_body(format_of(1, 16, 1, 44100));
  const bytes plain = simple_wav(format_of(1, 16, 1, 44100), samples);
  riff_builder streamed;
  // A size of 0xFFFFFFFF in both the RIFF header and the data chunk, as a pipe writer leaves them
  // when it cannot seek back.
  streamed.riff_size = 0xFFFFFFFF;
  streamed.chunk("fmt ", fmt).chunk_claiming("data", 0xFFFFFFFF, samples);
  riff_builder zero_sized;
  zero_sized.riff_size = 0;
  zero_sized.chunk("fmt ", fmt).chunk_claiming("data", 0, samples);
  const auto large_format = [&](const char* tag) {
    riff_builder file;
    file.riff_tag = tag;
    file.riff_size = 0xFFFFFFFF;
    // The real sizes go in ds64: the RIFF body, the data bytes, and the frame count, which is the
    // bytes divided by two for 16-bit mono.
    file.chunk("ds64", ds64_body(4 + 28 + 8 + 24 + 8 + samples.size(), samples.size(), samples.size() / 2))
        .chunk("fmt ", fmt)
        .chunk_claiming("data", 0xFFFFFFFF, samples);
    return file.bytes();
  };
  bytes cut_samples = samples;
  // One byte more is half of a 2-byte frame.
  cut_samples.push_back(0x7F);  // half of one more frame
  riff_builder cut;
  cut.chunk("fmt ", fmt).chunk_claiming("data", static_cast<uint32_t>(samples.size() + 1000), cut_samples);

  temp_dir dir;
  write_file(dir.file("plain.wav"), plain);
  // The plain file's stdout and resynthesis are what every other layout must reproduce.
  const program_result expected = run_partigen({"--auto", "-t8", "--out=plain.out.wav", "plain.wav"}, dir.path());
  ASSERT_EQ(expected.status, 0) << expected.err;
  const struct {
    const char* name;
    bytes file;
    std::string err;
  } cases[] = {
      {"streamed.wav", streamed.bytes(), ""},
      {"zero.wav", zero_sized.bytes(), ""},
      {"rf64.wav", large_format("RF64"), ""},
      {"bw64.wav", large_format("BW64"), ""},
      {"cut.wav", cut.bytes(),
       "the \"data\" chunk at byte 36 claims " + std::to_string(samples.size() + 1000) + " bytes but holds " +
           std::to_string(samples.size() + 1) + ": its " + std::to_string(samples.size() / 2) +
           " whole frames are read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file(c.name), c.file);
    // Each case writes its own resynthesis, so a run that wrote nothing cannot pass by matching an
    // earlier file.
    const std::string out = std::string(c.name) + ".out.wav";
    const program_result result = run_partigen({"--auto", "-t8", "--out=" + out, c.name}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(read_file(dir.file(out)), read_file(dir.file("plain.out.wav")));
  }
}

// A stretch of more samples than the int32 range (-e at its largest),
// summed into few points, is refused for what the resynthesis can hold,
// not wrapped around. The recording is a sparse file: 2.2 GB of 8-bit
// silence that takes no disk.
TEST(CliRecording, AStretchLongerThanTheResynthesisCanHoldIsRefused) {
  temp_dir dir;
  constexpr uint32_t frames = 2200000000U;
  bytes header = simple_wav(format_of(1, 8, 1, 44100), {});
  // Bytes 40 to 43 of the canonical header are the data size, written little-endian. With 8-bit
  // mono, one byte is one frame.
  for (std::size_t i = 0; i < 4; ++i) header[40 + i] = static_cast<uint8_t>(frames >> (8 * i));
  write_file(dir.file("long.wav"), header);
  // Growing the file fills it with zeros without writing them, so the 2.2 GB of silence takes no
  // disk.
  fs::resize_file(dir.path() / "long.wav", header.size() + frames);
  // -e2147483647 is the int32 maximum. The stretch 0 to 2147483647 is therefore 2147483648
  // samples, one past the int32 range, as the message says.
  const program_result result = run_partigen({"--any-wav", "-e2147483647", "-q600000", "long.wav"}, dir.path());
  EXPECT_EQ(result.status, 9);
  EXPECT_EQ(result.err, "stretch of 2147483648 samples is longer than out.wav can hold (2147483629 samples)\n");
  EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));
}

}  // namespace

// A period or frequency given is a hint: the pitch found near it is analysed
// as --auto analyses it, so a hint a few cents off gives the same table;
// --exact takes the given period as it is, over the whole stretch. The JSON
// of a search says how far the pitch moved and where each partial sounds.
TEST(CliRecording, HintsFindThePitchNearThemAndExactTakesItAsItIs) {
  moving_tone vibrato;
  vibrato.sample_rate = 44100.0;
  vibrato.amplitudes = {1.0, 0.6, 0.4, 0.3, 0.2, 0.1};
  vibrato.vibrato_cents = 40.0;
  vibrato.vibrato_rate = 5.0;
  temp_dir dir;
  write_file(dir.file("in.wav"),
             simple_wav(format_of(1, 16, 1, 44100), pcm16_bytes(scaled<int16_t>(make_moving_tone(vibrato), 9000))));
  const program_result automatic = run_partigen({"--auto", "-t6", "in.wav"}, dir.path());
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  const std::map<std::string, std::string> fields = tone_fields(automatic.out);
  EXPECT_NEAR(std::stod(fields.at("frequency")), 220.0, 0.5);
  // A vibrato of 40 cents on each side gives a spread of about 80 cents, twice the vibrato depth.
  // The vibrato rate must read near its 5 Hz.
  EXPECT_NEAR(std::stod(fields.at("spread")), 80.0, 8.0);
  EXPECT_NEAR(std::stod(fields.at("vibrato")), 5.0, 0.3);
  EXPECT_EQ(fields.at("ranks"), "0.0");
  // Every harmonic at its own amplitude, through the vibrato.
  std::string table = "harmonics:\n";
  const std::vector<int> levels = exact_levels(vibrato.amplitudes, 6);
  for (std::size_t h = 0; h < levels.size(); ++h) {
    char cell[48];
    // Each cell is the harmonic number in five columns and the level in three, as in "    1:127".
    std::snprintf(cell, sizeof cell, "%5zu:%3d", h + 1, levels[h]);
    table += cell;
  }
  EXPECT_EQ(automatic.out.substr(automatic.out.find("harmonics:")), table + "\n");
  // 219.5 Hz is a few cents below the tone. 201.5 samples is 44100/201.5 ≈ 218.86 Hz. Both must
  // land on the pitch --auto finds and print the same output.
  for (const std::vector<std::string>& hint : {std::vector<std::string>{"--frequency=219.5"},
                                               std::vector<std::string>{"--period=201.5"}}) {
    std::vector<std::string> args = hint;
    for (const char* more : {"-t6", "in.wav"}) args.push_back(more);
    const program_result hinted = run_partigen(args, dir.path());
    EXPECT_EQ(hinted.status, 0) << hint[0] << ": " << hinted.err;
    EXPECT_EQ(hinted.out, automatic.out) << hint[0];
  }

  // With --exact, the hinted 219.5 Hz is taken as given, so the tone line carries neither spread
  // nor ranks.
  const program_result exact = run_partigen({"--frequency=219.5", "--exact", "-t6", "in.wav"}, dir.path());
  ASSERT_EQ(exact.status, 0) << exact.err;
  const std::map<std::string, std::string> taken = tone_fields(exact.out);
  EXPECT_EQ(taken.at("frequency"), "219.5000");
  EXPECT_EQ(taken.at("stretch").substr(0, 6), "32.00.");
  EXPECT_EQ(taken.count("spread"), 0u);
  EXPECT_EQ(taken.count("ranks"), 0u);

  const program_result json = run_partigen({"--auto", "--json", "-t6", "in.wav"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_NEAR(report["period"]["spread_cents"].get<double>(), std::stod(fields.at("spread")), 0.05);
  EXPECT_NEAR(report["period"]["vibrato_rate"].get<double>(), std::stod(fields.at("vibrato")), 0.05);
  for (const auto& h : report["harmonics"]) {
    // Each partial's frequency ratio must lie within 1% of its harmonic number.
    EXPECT_NEAR(h["ratio"].get<double>(), h["harmonic"].get<double>(), 0.01 * h["harmonic"].get<double>());
  }
}

// Ranks that beat: the spread the analysis reads is on the tone line and in
// the JSON report, the one as the other.
TEST(CliRecording, TheSpreadOfRanksIsReported) {
  tone_recipe recipe;
  recipe.sample_rate = 48000.0;
  recipe.frequency = 330.0;
  recipe.amplitudes = {0.3, 0.2, 0.15, 0.1, 0.08, 0.06, 0.04, 0.03};
  recipe.seconds = 2.0;
  temp_dir dir;
  write_file(dir.file("in.wav"), simple_wav(format_of(1, 16, 1, 48000),
                                            pcm16_bytes(scaled<int16_t>(make_ranks(recipe, {0.0, 10.0}), 16000))));
  const program_result text = run_partigen({"--auto", "-t8", "in.wav"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  // The text tone line and the JSON ranks_cents must agree to within 0.05.
  EXPECT_NEAR(std::stod(tone_fields(text.out).at("ranks")), 10.0, 0.3);
  const program_result json = run_partigen({"--auto", "--json", "-t8", "in.wav"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NEAR(nlohmann::json::parse(json.out)["period"]["ranks_cents"].get<double>(),
              std::stod(tone_fields(text.out).at("ranks")), 0.05);
}
