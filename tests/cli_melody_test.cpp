// --notes: every note of a made melody read as a tone of its own, with
// outputs of its own, and what it refuses.
#include "support/run_program.hpp"
#include "support/tone.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace partigen;

namespace {

namespace fs = std::filesystem;

// Three notes with rests between them, 16-bit at 44100 Hz.
const double played[] = {220.0, 329.63, 261.63};

// Builds 1.6 s of 16-bit silence (70560 samples) and writes each note of `played` into it. Each
// note is 0.35 s (15435 samples) with four harmonics, starting at 0.2, 0.7 and 1.2 s, which are
// samples 8820, 30870 and 52920. The last note ends at 1.55 s, inside the buffer.
std::vector<uint8_t> three_notes() {
  std::vector<int16_t> samples(static_cast<std::size_t>(1.6 * 44100), 0);
  for (int n = 0; n < 3; ++n) {
    tone_recipe recipe;
    recipe.frequency = played[n];
    recipe.amplitudes = {0.3, 0.15, 0.1, 0.05};
    recipe.seconds = 0.35;
    recipe.attack = 0.005;
    recipe.release = 0.02;
    const std::vector<double> tone = make_tone(recipe);
    const auto first = static_cast<std::size_t>((0.2 + 0.5 * n) * 44100);
    for (std::size_t i = 0; i < tone.size(); ++i) samples[first + i] = static_cast<int16_t>(std::lround(tone[i] * 32000));
  }
  return wav_builder::pcm16(samples).bytes();
}

TEST(CliMelody, NotesReadsEachNoteWithItsOwnLineTableAndFiles) {
  temp_dir dir;
  write_file(dir.file("tune.wav"), three_notes());
  // {note} in --plot is replaced by each note's number, giving n1.svg to n3.svg, while the
  // resynthesis goes to out-1.wav and so on.
  const program_result text = run_partigen({"--notes", "-t4", "--plot=n{note}.svg", "tune.wav"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  std::size_t at = 0;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("note " + std::to_string(n));
    std::string head = "note: ";
    head += std::to_string(n);
    head += " start=";
    // Searching on from the previous match requires the note lines in the order 1, 2, 3.
    at = text.out.find(head, at);
    ASSERT_NE(at, std::string::npos) << text.out;
    const std::string line = text.out.substr(at, text.out.find('\n', at) - at);
    EXPECT_NE(line.find(" period="), std::string::npos) << line;
    EXPECT_NE(line.find(" attack="), std::string::npos) << line;
    EXPECT_NE(text.out.find("harmonics:", at), std::string::npos);
    const std::string number = std::to_string(n);
    EXPECT_TRUE(fs::exists(dir.path() / ("out-" + number + ".wav")));
    EXPECT_TRUE(fs::exists(dir.path() / ("n" + number + ".svg")));
  }
  // Exactly three notes: no fourth note line may follow.
  EXPECT_EQ(text.out.find("note: 4 "), std::string::npos);

  const program_result json = run_partigen({"--notes", "--json", "-t4", "--out=x{note}.wav", "tune.wav"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  ASSERT_EQ(report.at("notes").size(), 3u);
  for (int n = 0; n < 3; ++n) {
    const nlohmann::json& note = report.at("notes").at(static_cast<std::size_t>(n));
    EXPECT_EQ(note.at("note"), n + 1);
    // Starts must fall within 10 ms of 0.2, 0.7 and 1.2 s, and frequencies within one part in
    // 10000 of the pitch played.
    EXPECT_NEAR(note.at("start").get<double>(), 0.2 + 0.5 * n, 0.01);
    EXPECT_NEAR(note.at("period").at("frequency").get<double>(), played[n], played[n] * 1e-4);
    EXPECT_EQ(note.at("harmonics").size(), 4u);
    std::string expected = "x";
    expected += std::to_string(n + 1);
    expected += ".wav";
    // A note's first listed file is the --out name with {note} replaced by its number.
    EXPECT_EQ(note.at("files").at(0), expected);
  }
}

TEST(CliMelody, AutoOnSeveralNotesSaysWhichItRead) {
  temp_dir dir;
  write_file(dir.file("tune.wav"), three_notes());
  const program_result text = run_partigen({"--auto", "-t4", "tune.wav"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string line = text.out.substr(0, text.out.find('\n'));
  // --auto on several notes still reads one, and its first line reports the count, which note was
  // read and why.
  EXPECT_NE(line.find(" notes=3 read=1 why=search"), std::string::npos) << line;
  const program_result json = run_partigen({"--auto", "--json", "-t4", "tune.wav"}, dir.path());
  const nlohmann::json heard = nlohmann::json::parse(json.out).at("notes_heard");
  EXPECT_EQ(heard.at("count"), 3);
  EXPECT_EQ(heard.at("read"), 1);
  // The first note alone is one note.
  const program_result one = run_partigen({"--auto", "-t4", "-e30000", "tune.wav"}, dir.path());
  EXPECT_EQ(one.out.find("notes="), std::string::npos) << one.out;
}

TEST(CliMelody, EachNotesLevelsGoIntoACopyOfTheKa1File) {
  temp_dir dir;
  write_file(dir.file("tune.wav"), three_notes());
  std::vector<uint8_t> source(1100);
  // The values i * 7 % 128 stay below 128 and vary from byte to byte, so any byte changed in a
  // copy is noticed.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 % 128);
  write_file(dir.file("patch.ka1"), source);
  fs::create_directory(dir.path() / "k");
  const program_result run = run_partigen(
      {"--notes", "--json", "-t8", "--out=k/{note}.wav", "--ka1-notes=k/{note}.ka1", "tune.wav", "patch.ka1"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir.file("patch.ka1")), source);
  const nlohmann::json notes = nlohmann::json::parse(run.out).at("notes");
  ASSERT_EQ(notes.size(), 3u);
  for (std::size_t n = 0; n < 3; ++n) {
    std::string name = "k/";
    name += std::to_string(n + 1);
    name += ".ka1";
    const std::vector<uint8_t> copy = read_file(dir.file(name));
    ASSERT_EQ(copy.size(), source.size());
    // The levels at 291.., the checksum at 254; every other byte as it was.
    unsigned sum = 0;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      // -t8 gives eight levels in bytes 291 to 298, each equal to the level of the matching
      // harmonic in the JSON.
      if (i >= 291 && i < 299) {
        EXPECT_EQ(copy[i], notes[n].at("harmonics").at(i - 291).at("level").get<int>()) << name << " " << i;
      } else if (i != 254) {
        EXPECT_EQ(copy[i], source[i]) << name << " " << i;
      }
      // The sum covers bytes 255 to 1059 of the copy; byte 254 must equal that sum plus 0xA5, kept
      // to its low 7 bits.
      if (i >= 255 && i < 1060) sum += copy[i];
    }
    EXPECT_EQ(copy[254], (sum + 0xA5) & 0x7F) << name;
  }
}

// The rows of a CSV file, each split at its commas.
std::vector<std::vector<std::string>> csv_rows(const std::vector<uint8_t>& bytes) {
  // Splits at commas and newlines with no quoting. Only rows ended by a newline are returned, and
  // an empty field between two commas is kept as an empty string.
  std::vector<std::vector<std::string>> rows;
  std::string field;
  std::vector<std::string> row;
  for (const uint8_t c : bytes) {
    if (c == ',' || c == '\n') {
      row.push_back(field);
      field.clear();
      // std::exchange moves the finished row out and leaves row empty for the next line.
      if (c == '\n') rows.push_back(std::exchange(row, {}));
    } else {
      field += static_cast<char>(c);
    }
  }
  return rows;
}

TEST(CliMelody, EnvelopesFollowEveryHarmonicOfEveryNote) {
  temp_dir dir;
  write_file(dir.file("tune.wav"), three_notes());
  const program_result run =
      run_partigen({"--notes", "-t4", "--envelopes=env.csv", "--envelope-plot=env.svg", "tune.wav"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The picture: every note marked, each harmonic a line through each.
  const std::vector<uint8_t> svg_bytes = read_file(dir.file("env.svg"));
  const std::string svg(svg_bytes.begin(), svg_bytes.end());
  for (const char* mark : {">note 1<", ">note 2<", ">note 3<", ">harmonic 4<"})
    EXPECT_NE(svg.find(mark), std::string::npos) << mark;
  std::size_t lines = 0;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++lines;
  // Three notes times four harmonics give 12 polylines.
  EXPECT_EQ(lines, 12u);
  const auto rows = csv_rows(read_file(dir.file("env.csv")));
  ASSERT_GT(rows.size(), 100u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"note", "time", "frequency", "h1", "h2", "h3", "h4"}));
  double last_time = -1.0;
  int last_note = 1;
  // Rows must keep the note number from falling and the time strictly rising across the whole
  // file, which puts the notes in order.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    ASSERT_EQ(row.size(), 7u) << r;
    const int note = std::stoi(row[0]);
    const double time = std::stod(row[1]);
    ASSERT_GE(note, last_note);
    ASSERT_LE(note, 3);
    ASSERT_GT(time, last_time);
    last_note = note;
    last_time = time;
    // In the middle of each note: its pitch, its first harmonic loudest.
    const double middle = 0.2 + 0.5 * (note - 1) + 0.17;
    if (std::abs(time - middle) < 0.05) {
      ASSERT_FALSE(row[2].empty()) << time;
      EXPECT_NEAR(std::stod(row[2]), played[note - 1], 0.5) << time;
      // The first harmonic is the loudest, at level 127.
      EXPECT_EQ(std::stoi(row[3]), 127) << time;
      EXPECT_NEAR(std::stoi(row[4]), 119, 1) << time;  // half the amplitude: 8 levels down
    }
  }
  EXPECT_EQ(last_note, 3);

  // --auto reads one note; the JSON holds its frames and each harmonic's
  // envelope.
  const program_result json = run_partigen({"--auto", "--json", "-t4", "-e30000", "--envelopes=one.csv", "tune.wav"},
                                           dir.path());
  // -e30000 again limits the stretch to the first note; its envelopes appear in the JSON as well
  // as in one.csv.
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  const nlohmann::json& envelopes = report.at("envelopes");
  EXPECT_EQ(envelopes.at("harmonics").size(), 4u);
  const nlohmann::json& first = envelopes.at("harmonics").at(0);
  EXPECT_TRUE(first.at("heard").get<bool>());
  EXPECT_NEAR(first.at("peak_level").get<double>(), 127.0, 0.5);
  EXPECT_NEAR(first.at("sustain").get<double>(), 127.0, 1.0);
  EXPECT_EQ(envelopes.at("frames").at(0).at("levels").size(), 4u);
  EXPECT_EQ(report.at("files").back(), "one.csv");
  // The CSV holds one row per frame plus its header row.
  EXPECT_EQ(csv_rows(read_file(dir.file("one.csv"))).size(), envelopes.at("frames").size() + 1);
}

TEST(CliMelody, ANoteAloneIsReadAsAutoReadsTheRecording) {
  // A struck note, its harmonics falling at their own rates, with silence
  // around it: the stretch the search settles on, and so the table, depend
  // on the region it searches.
  std::vector<int16_t> samples(static_cast<std::size_t>(0.3 * 44100), 0);
  // Harmonic h + 1 starts at 0.3 / (h + 1) and falls by rates[h] dB per second. After 1 s the
  // first is down 6 dB, about half, and the sixth is down 40 dB, a hundredth.
  const std::vector<double> rates = {6.0, 10.0, 16.0, 24.0, 30.0, 40.0};  // dB per second
  for (std::size_t i = 0; i < static_cast<std::size_t>(1.5 * 44100); ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    double x = 0.0;
    for (std::size_t h = 0; h < rates.size(); ++h)
      x += 0.3 / static_cast<double>(h + 1) * std::pow(10.0, -rates[h] * t / 20.0) *
           std::sin(2.0 * std::numbers::pi * 196.0 * static_cast<double>(h + 1) * t);
    // min(1, t / 0.003) ramps the onset over 3 ms before the sum is scaled by 32000.
    samples.push_back(static_cast<int16_t>(std::lround(x * std::min(1.0, t / 0.003) * 32000)));
  }
  // The same 0.3 s of silence (13230 samples) follows the 1.5 s note as came before it.
  samples.resize(samples.size() + static_cast<std::size_t>(0.3 * 44100), 0);
  temp_dir dir;
  write_file(dir.file("struck.wav"), wav_builder::pcm16(samples).bytes());
  const program_result alone = run_partigen({"--notes", "--json", "-t6", "struck.wav"}, dir.path());
  const program_result whole = run_partigen({"--auto", "--json", "-t6", "struck.wav"}, dir.path());
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(whole.status, 0) << whole.err;
  const nlohmann::json notes = nlohmann::json::parse(alone.out).at("notes");
  const nlohmann::json tone = nlohmann::json::parse(whole.out);
  ASSERT_EQ(notes.size(), 1u);
  // With only one note, --notes must agree exactly with --auto on period, stretch and harmonics.
  EXPECT_EQ(notes[0].at("period"), tone.at("period"));
  EXPECT_EQ(notes[0].at("stretch"), tone.at("stretch"));
  EXPECT_EQ(notes[0].at("harmonics"), tone.at("harmonics"));
}

// A 25 Hz tone of 1.5 s after 0.3 s of silence is expected as one note from about 0.3 to 1.8 s,
// with no -t given.
TEST(CliMelody, ANoteUnder40HzIsFollowedWhereNoOtherIsFound) {
  tone_recipe low;
  low.frequency = 25.0;
  low.amplitudes = {0.3, 0.15, 0.1, 0.05};
  low.seconds = 1.5;
  low.attack = 0.01;
  low.release = 0.01;
  std::vector<int16_t> samples(static_cast<std::size_t>(0.3 * 44100), 0);
  for (const double x : make_tone(low)) samples.push_back(static_cast<int16_t>(std::lround(x * 32000)));
  samples.resize(samples.size() + static_cast<std::size_t>(0.3 * 44100), 0);
  temp_dir dir;
  write_file(dir.file("low.wav"), wav_builder::pcm16(samples).bytes());
  const program_result run = run_partigen({"--notes", "--json", "low.wav"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json notes = nlohmann::json::parse(run.out).at("notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NEAR(notes[0].at("period").at("frequency").get<double>(), 25.0, 0.01);
  EXPECT_NEAR(notes[0].at("start").get<double>(), 0.3, 0.02);
  EXPECT_NEAR(notes[0].at("end").get<double>(), 1.8, 0.05);
}

// Each refusal ends with its status and message, and leaves the directory holding only its three
// inputs.
TEST(CliMelody, WhatNotesRefusesWritesNothing) {
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<refusal> cases = {
      {{"--notes", "--out=one.wav", "in.wav"}, 21, "--out=one.wav: with --notes, the name needs {note}"},
      {{"--auto", "--plot=p{note}.svg", "in.wav"}, 21, "{note} stands for each note's number with --notes"},
      {{"--notes", "--frequency=440", "in.wav"}, 21, "--notes: each note's pitch is found"},
      {{"--notes", "silent.wav"}, 12, "no note in samples 0 to 44099: they are silent"},
      {{"--notes", "noise.wav"}, 12, "nothing in them holds a pitch of 10.8 Hz or more; they sound like noise"},
      {{"--envelopes=e.csv", "in.wav"}, 21, "the harmonics are followed along the tone's pitch; give --auto"},
      {{"--notes", "--envelopes=e{note}.csv", "in.wav"}, 21, "the envelopes of every note go into one file"},
      {{"--envelope-plot=e.svg", "in.wav"}, 21, "the harmonics are followed along the tone's pitch; give --auto"},
      {{"--auto", "--envelopes=in.wav", "in.wav"}, 10, "the envelopes in.wav is also the input in.wav"},
      {{"--notes", "in.wav", "k.ka1"}, 21, "--ka1-notes=notes/{note}.ka1 puts each note's into a copy of it"},
      {{"--auto", "--ka1-notes=n.ka1", "in.wav", "k.ka1"}, 21, "--ka1-notes=n.ka1: only with --notes"},
      {{"--notes", "--ka1-notes=n{note}.ka1", "in.wav"}, 21, "name the ka1 file to copy after the input"},
      {{"--notes", "--ka1-notes=n{note}.ka1", "in.wav", "none.ka1"}, 10, "could not read the ka1 file none.ka1"},
  };
  for (const refusal& c : cases) {
    // Every case has at least two arguments, and the second labels the case in failure output.
    SCOPED_TRACE(c.args[1]);
    temp_dir dir;
    write_file(dir.file("in.wav"), three_notes());
    // 44100 zero samples give the message's range, samples 0 to 44099.
    write_file(dir.file("silent.wav"), wav_builder::pcm16(std::vector<int16_t>(44100, 0)).bytes());
    std::vector<int16_t> noise;
    // Seed 3 gives the same noise in every case.
    tone_random random(3);
    for (int i = 0; i < 44100; ++i) noise.push_back(static_cast<int16_t>(std::lround(3000.0 * random.gaussian())));
    write_file(dir.file("noise.wav"), wav_builder::pcm16(noise).bytes());
    const program_result run = run_partigen(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Exactly three entries, in.wav, silent.wav and noise.wav, means no output of any kind was
    // written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  }
}

}  // namespace
