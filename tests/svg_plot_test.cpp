/*
 * Tests the SVG plot writer by rendering plot_data, parsing the result with the strict XML reader
 * and comparing positions against values computed from the plot_layout constants. Helpers turn
 * levels into y coordinates, read numbers and polyline points from attributes, and check bars,
 * wave lines and number formatting; each test then feeds them hand-made or fitted data. Edge cases
 * cover empty, non-finite, extreme and out-of-range values, and titles made of arbitrary bytes.
 * File tests check that write_svg replaces a file in place. One test runs rsvg-convert and reads
 * the rendered pixels back through libpng.
 */
#include "analysis/harmonic_fit.hpp"
#include "output/svg_plot.hpp"
#include "support/run_program.hpp"
#include "support/wav_builder.hpp"
#include "support/xml_reader.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifdef PARTIGEN_TEST_LIBPNG
#include <png.h>

using namespace partigen;
#endif

namespace {

namespace layout = plot_layout;

// Maps level 0 to bars_bottom and 127 to bars_top, linearly; y grows downward, so level 64 lies a
// little above the middle of the bar area.
double level_y(double level) {
  return layout::bars_bottom - level * (layout::bars_bottom - layout::bars_top) / 127.0;
}

double number(const xml_element& element, const std::string& name) {
  // at() throws when the attribute is absent and stod throws on text that is not a number, so
  // either fails the running test.
  return std::stod(element.attributes.at(name));
}

struct point {
  double x, y;
};

// Splits the points attribute on whitespace into "x,y" pairs, one point per pair, in the order
// written.
std::vector<point> points_of(const xml_element& polyline) {
  std::vector<point> points;
  std::istringstream in(polyline.attributes.at("points"));
  for (std::string pair; in >> pair;) {
    const std::size_t comma = pair.find(',');
    points.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
  }
  return points;
}

// Every number in a coordinate or size, a whole number or one with two
// decimals: no "nan", no "inf", no exponent, no decimal comma.
void expect_fixed_numbers(const xml_document& document) {
  // An optional minus, digits and optionally exactly two decimals: "12", "-3.50" match, while
  // "12.5", "1e3" and "nan" do not.
  static const std::regex fixed(R"(-?[0-9]+(\.[0-9]{2})?)");
  static const std::regex separators("[ ,]+");
  for (const xml_element& element : document.elements) {
    for (const auto& [name, value] : element.attributes) {
      static const std::vector<std::string> numeric = {"x", "y", "width", "height", "x1", "y1", "x2", "y2",
                                                       "stroke-width", "points", "viewBox"};
      if (std::find(numeric.begin(), numeric.end(), name) == numeric.end()) continue;
      if (name == "width" && value == "100%") continue;
      if (name == "height" && value == "100%") continue;
      // Token index -1 yields the pieces between runs of spaces and commas, so each coordinate of
      // points and viewBox is checked on its own.
      for (std::sregex_token_iterator it(value.begin(), value.end(), separators, -1), end; it != end; ++it) {
        EXPECT_TRUE(std::regex_match(it->str(), fixed))
            << "<" << element.name << " " << name << "=\"" << value << "\">";
      }
    }
  }
}

// The bars, checked against the levels: one per harmonic, in order, each
// within its slot, standing on the axis with the height its level gives.
void expect_bars(const xml_document& document, const std::vector<int>& levels) {
  const auto bars = document.all("rect", "bar");
  ASSERT_EQ(bars.size(), levels.size());
  // Every harmonic gets an equal slot of the bar area; each bar must start inside its own slot and
  // all must end before bars_right.
  const double slot = (layout::bars_right - layout::bars_left) / static_cast<double>(levels.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const xml_element& bar = *bars[i];
    // Levels outside 0..127 are expected clamped: 200 draws as 127 and -3 as 0.
    const double level = std::clamp(levels[i], 0, 127);
    // Numbers are written with two decimals, so one value may be off by 0.005 (tolerance 0.006)
    // and a sum of two by 0.01 (tolerance 0.011).
    EXPECT_NEAR(number(bar, "height"), layout::bars_bottom - level_y(level), 0.006) << "harmonic " << i + 1;
    EXPECT_NEAR(number(bar, "y") + number(bar, "height"), layout::bars_bottom, 0.011) << "harmonic " << i + 1;
    const double slot_left = layout::bars_left + slot * static_cast<double>(i);
    EXPECT_GE(number(bar, "x"), slot_left - 0.006) << "harmonic " << i + 1;
    EXPECT_LT(number(bar, "x"), slot_left + slot) << "harmonic " << i + 1;
    EXPECT_GT(number(bar, "width"), 0.0) << "harmonic " << i + 1;
    EXPECT_LE(number(bar, "x") + number(bar, "width"), layout::bars_right + 0.011) << "harmonic " << i + 1;
  }
}

// The levels drawn: the harmonics up to half the input's samples, at
// least one; all of them without an input.
std::vector<int> drawn_levels(const plot_data& data) {
  const std::size_t n = data.input.size();
  // With 4 input samples and 6 levels, n / 2 is 2, so only the first two levels are drawn; one
  // sample still gives one level.
  const std::size_t count = n == 0 ? data.levels.size() : std::min(data.levels.size(), std::max<std::size_t>(1, n / 2));
  return {data.levels.begin(), data.levels.begin() + static_cast<std::ptrdiff_t>(count)};
}

// A polyline of one period: n + 1 points across the panel, sample 0 again
// at the end, every point inside the panel. The input and the harmonics
// share one scale, so only the larger reaches the panel's amplitude.
void expect_wave(const xml_document& document, const std::string& name, const std::vector<double>& samples) {
  SCOPED_TRACE(name);
  const auto lines = document.all("polyline", name);
  if (samples.empty()) {
    EXPECT_TRUE(lines.empty());
    return;
  }
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<point> points = points_of(*lines[0]);
  // A period of n samples is drawn as n + 1 points, the last repeating sample 0 at wave_right,
  // which closes the period.
  ASSERT_EQ(points.size(), samples.size() + 1);
  EXPECT_DOUBLE_EQ(points.front().x, layout::wave_left);
  EXPECT_DOUBLE_EQ(points.back().x, layout::wave_right);
  EXPECT_DOUBLE_EQ(points.back().y, points.front().y);
  bool silent = true;
  // Zeros and non-finite samples both count as silent, so an input of only NaN and infinity must
  // also be drawn flat on wave_middle.
  for (const double sample : samples) silent = silent && (!std::isfinite(sample) || sample == 0);
  double farthest = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(points[i].x, points[i - 1].x) << "point " << i;
    }
    EXPECT_LE(std::fabs(points[i].y - layout::wave_middle), layout::wave_amplitude) << "point " << i;
    farthest = std::max(farthest, std::fabs(points[i].y - layout::wave_middle));
  }
  if (silent) {
    EXPECT_DOUBLE_EQ(farthest, 0.0);
  }
}

std::string text_of(const xml_document& document, const std::string& name, const std::string& cls = "") {
  const auto found = document.all(name, cls);
  // Gives "(none)" when nothing matches, so a failed comparison prints a readable value instead of
  // an empty string; otherwise the first match in document order.
  return found.empty() ? "(none)" : found.front()->text;
}

TEST(SvgPlot, RenderSvgShapeOfAPlot) {
  // The title holds every character XML must escape, and it must come back unchanged from both the
  // visible text and the title element.
  const plot_data data{.title = R"(a<b>&"c'd".wav: period 326.9087 samples)",
                       .levels = {127, 0, 64, 96, 200, -3},
                       .input = {0, 1, 0, -1},
                       .harmonics = {0, 1, 0, -1}};
  const std::string svg = render_svg(data);
  const xml_document document = read_xml(svg);
  ASSERT_EQ(document.error, "") << svg;
  const xml_element& root = document.elements.front();
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(root.attributes.at("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(root.attributes.at("viewBox"), "0 0 960 600");
  EXPECT_EQ(number(root, "width"), layout::width);
  EXPECT_EQ(number(root, "height"), layout::height);
  EXPECT_TRUE(document.all("script").empty());
  EXPECT_TRUE(document.all("image").empty());
  EXPECT_EQ(svg.find("href"), std::string::npos);
  EXPECT_EQ(svg.find("@font-face"), std::string::npos);

  EXPECT_EQ(text_of(document, "text", "title"), data.title);
  // The title element must be the first child of the root, ahead of everything drawn.
  EXPECT_EQ(root.children.empty() ? "" : document.elements[root.children.front()].name, "title");
  EXPECT_EQ(text_of(document, "title"), data.title);

  expect_bars(document, drawn_levels(data));
  std::vector<std::string> level_labels;
  for (const auto* label : document.all("text")) {
    // Level labels are the numeric texts left of the bars and not far below the axis; their
    // baseline sits 4 units below the gridline they name.
    if (std::regex_match(label->text, std::regex("[0-9]+")) && number(*label, "x") < layout::bars_left &&
        number(*label, "y") < layout::bars_bottom + 8) {
      level_labels.push_back(label->text);
      EXPECT_NEAR(number(*label, "y"), level_y(std::stod(label->text)) + 4, 0.011) << label->text;
    }
  }
  EXPECT_EQ(level_labels, (std::vector<std::string>{"0", "32", "64", "96", "127"}));
  std::vector<double> gridlines;
  for (const auto* line : document.all("line")) {
    // Gridlines are found by exact x1 and x2; those are layout constants that the two-decimal
    // format writes without rounding.
    if (number(*line, "x1") == layout::bars_left && number(*line, "x2") == layout::panel_right) {
      gridlines.push_back(number(*line, "y1"));
    }
  }
  for (const int level : {0, 32, 64, 96, 127}) {
    EXPECT_TRUE(std::any_of(gridlines.begin(), gridlines.end(),
                            [&](double y) { return std::fabs(y - level_y(level)) < 0.006; }))
        << "no gridline at level " << level;
  }

  expect_wave(document, "input", data.input);
  expect_wave(document, "resynthesis", data.harmonics);
  // A sine that the first harmonic explains: the two lines are one.
  EXPECT_EQ(document.all("polyline", "input").at(0)->attributes.at("points"),
            document.all("polyline", "resynthesis").at(0)->attributes.at("points"));
  std::string legend;
  for (const auto* text : document.all("text")) legend += text->text + "|";
  EXPECT_NE(legend.find("|input|"), std::string::npos) << legend;
  EXPECT_NE(legend.find("|harmonics 1..2|"), std::string::npos) << legend;
}

// Whatever the data, the document is well-formed, every number a plain
// decimal, the bars follow the levels and the lines stay in their panel.
TEST(SvgPlot, RenderSvgEdgeCasesGiveFiniteWellFormedPictures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  // 20000 samples give n / 2 = 10000, enough for every one of 4096 levels to be drawn in the case
  // that uses it as input.
  std::vector<double> long_period(20000);
  for (std::size_t i = 0; i < long_period.size(); ++i) long_period[i] = std::sin(0.001 * static_cast<double>(i));
  const struct {
    const char* what;
    plot_data data;
  } cases[] = {
      {"nothing at all", {}},
      {"one harmonic, one sample", {.title = "x", .levels = {127}, .input = {0.5}, .harmonics = {-3}}},
      {"silent signals", {.levels = {0, 0}, .input = {0, 0, 0}, .harmonics = {0, 0, 0}}},
      {"negative zeros", {.levels = {1}, .input = {-0.0, -0.0}, .harmonics = {-0.0, -0.0}}},
      {"not finite samples", {.levels = {5}, .input = {nan, 1, -inf}, .harmonics = {inf, nan, 1}}},
      {"only not finite samples", {.levels = {5}, .input = {nan}, .harmonics = {-inf}}},
      {"extreme samples", {.levels = {5}, .input = {huge, -huge, huge}, .harmonics = {tiny, -tiny, 0}}},
      {"levels out of range", {.levels = {-1000, 128, 1 << 30, std::numeric_limits<int>::min()}}},
      {"4096 harmonics", {.levels = std::vector<int>(4096, 127), .input = long_period}},
      {"4097 harmonics", {.levels = std::vector<int>(4097, 1), .harmonics = long_period}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = render_svg(c.data);
    const xml_document document = read_xml(svg);
    ASSERT_EQ(document.error, "");
    // Lowercasing catches "NaN", "Inf" and "INFINITY" as well; titles in these cases are empty or
    // "x", so any match must come from a number.
    std::string lower = svg;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lower.find("nan"), std::string::npos);
    EXPECT_EQ(lower.find("inf"), std::string::npos);
    expect_fixed_numbers(document);
    expect_bars(document, drawn_levels(c.data));
    expect_wave(document, "input", c.data.input);
    expect_wave(document, "resynthesis", c.data.harmonics);
  }
}

// The harmonic numbers under the bars: all of them when few, and never so
// many that neighbours run into each other; 1 always, then round numbers.
TEST(SvgPlot, RenderSvgHarmonicNumbersFitUnderTheBars) {
  const struct {
    std::size_t harmonics;
    std::size_t fewest_labels;
  } cases[] = {{1, 1}, {3, 3}, {16, 16}, {32, 32}, {64, 8}, {100, 8}, {300, 8}, {1000, 8}, {4096, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.harmonics);
    const xml_document document = read_xml(render_svg({.levels = std::vector<int>(c.harmonics, 64)}));
    ASSERT_EQ(document.error, "");
    const double slot = (layout::bars_right - layout::bars_left) / static_cast<double>(c.harmonics);
    std::vector<long> numbers;
    double last_right = -1;
    for (const auto* label : document.all("text")) {
      // Harmonic numbers are the numeric texts in the 24 units below the axis and right of
      // bars_left; texts further left are the level labels.
      if (number(*label, "y") <= layout::bars_bottom || number(*label, "y") > layout::bars_bottom + 24) continue;
      if (number(*label, "x") < layout::bars_left) continue;  // the level labels
      if (!std::regex_match(label->text, std::regex("[0-9]+"))) continue;
      const long harmonic = std::stol(label->text);
      numbers.push_back(harmonic);
      // Each number is centred in its slot: harmonic h at bars_left + slot * (h - 0.5).
      EXPECT_NEAR(number(*label, "x"), layout::bars_left + slot * (static_cast<double>(harmonic) - 0.5), 0.006);
      // Labels are centred; digits of an 11-unit font are at most 7 wide.
      const double half_width = 3.5 * static_cast<double>(label->text.size());
      EXPECT_GT(number(*label, "x") - half_width, last_right) << "label " << harmonic << " touches the one before";
      last_right = number(*label, "x") + half_width;
    }
    ASSERT_GE(numbers.size(), c.fewest_labels);
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_LE(numbers.back(), static_cast<long>(c.harmonics));
    // Read as a step of numbers[1]: with labels 1, 20, 40 and so on over 100 harmonics, the last
    // label must be above 80, so the numbers run to the end of the bars.
    EXPECT_GT(numbers.back() + (numbers.size() > 1 ? numbers[1] : 1), static_cast<long>(c.harmonics))
        << "the last labels are missing";
  }
}

// The lower panel is the truth of the analysis: the harmonics, with the
// magnitudes the analysis read and the phases of the input, lie on the
// input whatever its phases and its constant part (8-bit samples centred
// on 128); rows that the period cannot hold are not drawn; both panels say
// what their axes are; a long title keeps its start and its end.
TEST(SvgPlot, RenderSvgDrawsWhatTheAnalysisMeasured) {
  plot_data data{.title = std::string(200, 'd') + "/take.wav: period 100.0000 samples", .levels = std::vector<int>(64, 0)};
  data.levels[0] = 127;
  data.levels[1] = 119;
  std::vector<double> period;
  for (int i = 0; i < 100; ++i) {
    const double t = 2 * std::numbers::pi * i / 100;
    // A period of 100 samples around 128 with harmonics 1 and 2 at amplitudes 80 and 40 and
    // arbitrary phases; magnitudes 2 and 1 give the same 2:1 ratio.
    period.push_back(128 + 80 * std::cos(t + 0.7) + 40 * std::sin(2 * t - 2.1));
  }
  std::vector<double> magnitudes(64, 0.0);
  magnitudes[0] = 2;
  magnitudes[1] = 1;
  fitted_period fit = fit_harmonics(period, magnitudes);
  data.input = std::move(fit.input);
  data.harmonics = std::move(fit.harmonics);
  const xml_document document = read_xml(render_svg(data));
  ASSERT_EQ(document.error, "");
  const std::vector<point> input = points_of(*document.all("polyline", "input").at(0));
  const std::vector<point> harmonics = points_of(*document.all("polyline", "resynthesis").at(0));
  ASSERT_EQ(input.size(), harmonics.size());
  double mean = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    EXPECT_NEAR(harmonics[i].y, input[i].y, 0.011) << "point " << i;
    // Averages the first 100 points only, since point 100 repeats point 0; the mean on wave_middle
    // means the constant 128 is not drawn.
    if (i + 1 < input.size()) mean += input[i].y / 100;
  }
  EXPECT_NEAR(mean, layout::wave_middle, 0.011);

  const auto bars = document.all("rect", "bar");
  // 100 samples allow 100 / 2 = 50 of the 64 levels to be drawn.
  ASSERT_EQ(bars.size(), 50u);
  EXPECT_LE(number(*bars.back(), "x") + number(*bars.back(), "width"), layout::panel_right - 10);

  std::string texts;
  for (const auto* text : document.all("text")) texts += text->text + "|";
  for (const char* axis : {"|harmonic number|", "|level (8 per halving of the amplitude)|", "|time (periods)|",
                           "|sample value|", "|0.5|", "|0|"}) {
    EXPECT_NE(texts.find(axis), std::string::npos) << axis << " in " << texts;
  }
  const std::string title = text_of(document, "text", "title");
  // The visible title is cut to at most 82 bytes and keeps its first and last characters, while
  // the title element below keeps the full 235-byte text.
  EXPECT_LE(title.size(), 82u);
  EXPECT_EQ(title.substr(0, 4), "dddd");
  EXPECT_NE(title.find("\xe2\x80\xa6"), std::string::npos);
  EXPECT_TRUE(title.ends_with("d/take.wav: period 100.0000 samples")) << title;
  EXPECT_EQ(text_of(document, "title"), data.title);
}

// A title is a file name: any bytes. What XML cannot hold becomes U+FFFD,
// everything else comes back as it was.
TEST(SvgPlot, RenderSvgTitleIsEscaped) {
  const std::string r = "\xef\xbf\xbd";
  // Each byte that cannot be shown becomes its own r: the overlong C0 AF gives two, a cut-off
  // three-byte sequence two, and a four-byte sequence beyond U+10FFFF four. Tab and newline are
  // replaced too, though XML allows them.
  const struct {
    std::string title, shown;
  } cases[] = {
      {R"(<svg>&amp;"'.wav)", R"(<svg>&amp;"'.wav)"},
      {"]]>--><!--", "]]>--><!--"},
      {"caf\xc3\xa9 \xe2\x99\xaa \xf0\x9d\x84\x9e.wav", "caf\xc3\xa9 \xe2\x99\xaa \xf0\x9d\x84\x9e.wav"},
      {"tab\tnewline\nbell\x07" "del\x7f", "tab" + r + "newline" + r + "bell" + r + "del" + r},
      {"latin1 \xe9t\xe9.wav", "latin1 " + r + "t" + r + ".wav"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong " + r + r + " " + r + r + r},
      {"surrogate \xed\xa0\x80", "surrogate " + r + r + r},
      {"not a character \xef\xbf\xbe", "not a character " + r + r + r},
      {"beyond U+10FFFF \xf4\x90\x80\x80", "beyond U+10FFFF " + r + r + r + r},
      {"cut short \xe2\x99", "cut short " + r + r},
      {"lone continuation \x80", "lone continuation " + r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const xml_document document = read_xml(render_svg({.title = c.title}));
    ASSERT_EQ(document.error, "");
    EXPECT_EQ(text_of(document, "text", "title"), c.shown);
    EXPECT_EQ(text_of(document, "title"), c.shown);
  }
}

// The old, longer content must be fully replaced, and the directory must hold exactly one entry
// afterwards, so nothing else is left beside the file.
TEST(SvgPlot, WriteSvgReplacesTheFileAndLeavesNothingElse) {
  temp_dir dir;
  const std::string path = dir.file("plot.svg");
  write_file(path, {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'});
  ASSERT_TRUE(write_svg("<svg/>\n", path).ok());
  const std::vector<uint8_t> written = read_file(path);
  EXPECT_EQ(std::string(written.begin(), written.end()), "<svg/>\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // The parent directory does not exist, so writing must fail with a message naming the path.
  const std::string nowhere = dir.file("missing/plot.svg");
  const write_result failed = write_svg("<svg/>\n", nowhere);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "could not write " + nowhere + "\n");
}

// The picture as a real renderer draws it.

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, only /usr/bin and /bin are searched.
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    // An empty PATH entry stands for the current directory.
    const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Runs `argv` with its output streams in `log`; the exit status, or -1.
int run(const std::vector<std::string>& args, const std::string& log) {
  // execv takes non-const char pointers, so the arguments are copied into strings the child may
  // point into; the list ends with nullptr as execv requires.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // stdout goes to the log file and stderr is duplicated onto it, so both streams end up in one
    // file; a failure here or in execv exits with 127.
    if (std::freopen(log.c_str(), "w", stdout) == nullptr || dup2(fileno(stdout), 2) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A run killed by a signal gives -1, as a failed fork or wait does; an exit code of 127 cannot
  // be told apart from a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct rgb {
  int r, g, b;
};

rgb parse_colour(const std::string& hex) {
  // Expects "#rrggbb": skips the '#' and splits the value into bytes, so "#336699" gives 51, 102,
  // 153.
  const unsigned long value = std::stoul(hex.substr(1), nullptr, 16);
  return {static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff)};
}

// The name of the colour of the picture nearest to `c`, or its value when
// none is near: anti-aliased edges are told apart from filled pixels.
std::string colour_name(rgb c) {
  const std::pair<const char*, const char*> palette[] = {{"background", layout::background_colour},
                                                          {"bar", layout::bar_colour},
                                                          {"input", layout::input_colour},
                                                          {"resynthesis", layout::resynthesis_colour}};
  for (const auto& [name, hex] : palette) {
    const rgb p = parse_colour(hex);
    // Within 8 per channel counts as the palette colour; the first match in palette order wins,
    // and blended edge pixels fall through to their raw value.
    if (std::abs(p.r - c.r) <= 8 && std::abs(p.g - c.g) <= 8 && std::abs(p.b - c.b) <= 8) return name;
  }
  return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

TEST(SvgPlot, RenderSvgARendererDrawsTheBarsAndLinesWhereTheDataSays) {
#ifndef PARTIGEN_TEST_LIBPNG
  GTEST_SKIP() << "built without libpng (Debian package libpng-dev): the rendered picture cannot be read";
#else
  const std::optional<std::string> rsvg = find_program("rsvg-convert");
  if (!rsvg) GTEST_SKIP() << "rsvg-convert not found (Debian package librsvg2-bin)";

  // Four bars, and a period of 100 samples: the input a sine, the
  // harmonics the same sine, drawn wider beneath it.
  plot_data data{.title = "sine & <bars>.wav", .levels = {127, 0, 64, 96}};
  for (int i = 0; i < 100; ++i) {
    const double s = std::sin(2 * std::numbers::pi * i / 100);
    data.input.push_back(0.25 * s);
    data.harmonics.push_back(0.25 * s);
  }
  temp_dir dir;
  const std::string svg = dir.file("plot.svg");
  const std::string png = dir.file("plot.png");
  ASSERT_TRUE(write_svg(render_svg(data), svg).ok());
  const int status = run({*rsvg, "-f", "png", "-o", png, svg}, dir.file("log"));
  const std::vector<uint8_t> log = read_file(dir.file("log"));
  ASSERT_EQ(status, 0) << std::string(log.begin(), log.end());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, png.c_str()), 0) << image.message;
  image.format = PNG_FORMAT_RGBA;
  // PNG_FORMAT_RGBA gives 4 bytes per pixel, which the offset calculation in `at` relies on.
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
  ASSERT_EQ(image.width, static_cast<png_uint_32>(layout::width));
  ASSERT_EQ(image.height, static_cast<png_uint_32>(layout::height));
  // The colour of the pixel that covers the point (x, y).
  const auto at = [&](double x, double y) {
    // Flooring picks the pixel whose square contains the point, so half-unit offsets below land on
    // pixel centres.
    const auto row = static_cast<std::size_t>(std::floor(y));
    const auto offset = 4 * (row * image.width + static_cast<std::size_t>(std::floor(x)));
    // Every sampled pixel must be opaque, so the picture must paint its whole background.
    EXPECT_EQ(pixels[offset + 3], 255) << "transparent at " << x << "," << y;
    return colour_name({pixels[offset], pixels[offset + 1], pixels[offset + 2]});
  };

  const double slot = (layout::bars_right - layout::bars_left) / 4;
  // The middle of slot h, away from the bar edges where antialiasing blends colours.
  const auto bar_x = [&](int harmonic) { return layout::bars_left + slot * (harmonic - 0.5); };
  const struct {
    int harmonic;
    double level;  // the pixel just below this level
    const char* colour;
  } bar_pixels[] = {
      {1, 120, "bar"}, {1, 10, "bar"}, {1, 129, "background"},   // level 127
      {2, 2, "background"}, {2, 60, "background"},                // level 0
      {3, 60, "bar"}, {3, 2, "bar"}, {3, 70, "background"},       // level 64
      {4, 90, "bar"}, {4, 100, "background"},                     // level 96
  };
  for (const auto& p : bar_pixels) {
    // Level 64 is bar at 60 but background at 70; levels 2 and 60 stay background for harmonic 2,
    // whose level 0 draws no visible bar.
    EXPECT_EQ(at(bar_x(p.harmonic), level_y(p.level)), p.colour) << "harmonic " << p.harmonic << ", level " << p.level;
  }
  // The boundary between slots 1 and 2 must be background, so neighbouring bars are drawn with a
  // gap between them.
  EXPECT_EQ(at(layout::bars_left + slot, level_y(120)), "background") << "between harmonics 1 and 2";

  // The peak of the sine at a quarter of the period, its trough at three
  // quarters: the input line (2 wide) on the resynthesis (4 wide), both
  // reaching the panel's amplitude; nothing just outside.
  const double span = layout::wave_right - layout::wave_left;
  const double peak = layout::wave_middle - layout::wave_amplitude;
  const double trough = layout::wave_middle + layout::wave_amplitude;
  const struct {
    double x, y;
    const char* colour;
  } wave_pixels[] = {
      {0.25, peak - 2.5, "background"}, {0.25, peak - 1.5, "resynthesis"}, {0.25, peak - 0.5, "input"},
      {0.25, peak + 0.5, "input"},      {0.25, peak + 1.5, "resynthesis"}, {0.25, peak + 2.5, "background"},
      {0.75, trough - 2.5, "background"}, {0.75, trough - 1.5, "resynthesis"}, {0.75, trough - 0.5, "input"},
      {0.75, trough + 0.5, "input"},    {0.75, trough + 1.5, "resynthesis"}, {0.75, trough + 2.5, "background"},
      {0.25, trough, "background"},     {0.75, peak, "background"},
  };
  for (const auto& p : wave_pixels) {
    // Around the peak: background at 2.5 units away, the wider resynthesis at 1.5 and the input at
    // 0.5; points a half-period away from the line must be background.
    EXPECT_EQ(at(layout::wave_left + p.x * span, p.y), p.colour) << "at " << p.x << " of the period, y " << p.y;
  }
#endif
}

}  // namespace
