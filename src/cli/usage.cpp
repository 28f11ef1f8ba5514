/*
 * Turns each command-line misuse into its exit code and its error text, and holds the texts of -h,
 * --help and --version. The one usage line is shared by the error message and both help screens.
 * usage_failure prints the same code that exit_status_for returns for that misuse, so the printed
 * code and the status agree.
 */
#include "cli/usage.hpp"

#include "cli/exit_status.hpp"

namespace partigen {

namespace {
// The first line of every usage error and of both help screens; a change here shows in all three.
constexpr const char* usage = "usage: partigen [options] foo.wav [bar.ka1]\n";
}

// One code per misuse. Each enumerator has its own case and there is no default, so a new misuse
// needs a case here.
int usage_code_for(usage_fault kind) {
  switch (kind) {
    case usage_fault::no_argument: return usage_code::no_argument;
    case usage_fault::short_argument: return usage_code::short_argument;
    case usage_fault::missing_begin: return usage_code::missing_begin;
    case usage_fault::missing_end: return usage_code::missing_end;
    case usage_fault::missing_quant: return usage_code::missing_quant;
    case usage_fault::missing_trunc: return usage_code::missing_trunc;
    case usage_fault::missing_length: return usage_code::missing_length;
    case usage_fault::unknown_option: return usage_code::unknown_option;
  }
  // Reached only for a value that is none of the enumerators, as from a cast; it takes the code of
  // unknown_option.
  return usage_code::unknown_option;
}

// The message has three lines: the usage line, a pointer to -h, and "code N". N comes from
// usage_code_for, the same function exit_status_for uses, so the code printed is the status the
// run exits with.
command_line_error usage_failure(usage_fault kind) {
  return {kind, std::string(usage) + "partigen -h for a help screen\n" + "code " +
                    std::to_string(usage_code_for(kind)) + "\n"};
}

int exit_status_for(const command_line_error& error) {
  // An error without a misuse is an option given a value it cannot take, and every such error
  // shares the one status bad_option_value.
  return error.usage ? usage_code_for(*error.usage) : exit_status::bad_option_value;
}

// The short screen lists -h, -b, -e, -t and -v only; the --help screen holds -l, -q and every long
// option. The version line at its head repeats version_text and full_help_text, so a new version
// means changing all three strings.
std::string help_text() {
  return std::string("partigen version 0.1\n") + usage +
         "-h:  print this help\n"
         "-bN: sample point to begin with (default 0)\n"
         "-eN: sample point to end with (default begin+100)\n"
         "-tN: truncate at N harmonics (default 64)\n"
         "-v:  be verbose (print harmonics and all sample data)\n";
}

// The same version line that heads both help screens.
std::string version_text() { return "partigen version 0.1\n"; }

// The help text users read for every option, with its defaults. When an option's name, default or
// limit changes, its entry here must change too, because nothing ties this text to the code that
// reads the options.
std::string full_help_text() {
  return std::string("partigen version 0.1\n") + usage +
         "\n"
         "Measures the harmonics of a tone in a WAV file, prints their levels on a\n"
         "0..127 scale, writes a resynthesis to out.wav and, when a ka1 file is named,\n"
         "patches the levels into it. Options come before the input file.\n"
         "\n"
         "The stretch, taken as exactly one period (values attached: -b100):\n"
         "  -bN          first sample of the stretch (default 0)\n"
         "  -eN          last sample of the stretch, included (default: the last\n"
         "               sample of the data, at most 4095)\n"
         "  -lN          without -e: end at sample begin + N\n"
         "  -qN          samples summed into each analysis point (default 1)\n"
         "  -tN          harmonics printed and resynthesised (default 64; the ka1\n"
         "               file takes 64 at most)\n"
         "  -v           be verbose: the header, the samples and the points too\n"
         "  -h           the short help screen, on standard error\n"
         "\n"
         "Recordings (these read WAV files with any chunks, extensible headers,\n"
         "8/16/24/32-bit integer or 32/64-bit float samples and any channels):\n"
         "  --auto       find the period of the tone in its steady part (-b, -e and\n"
         "               -l bound the search) and analyse whole periods of it, so\n"
         "               that row h is harmonic h; prints a \"tone:\" line first\n"
         "  --period=P   the period is near P samples (fractional, at least 2): it\n"
         "               is sought within a semitone of P, then analysed as --auto\n"
         "  --frequency=F  the same near F Hz (below half the rate)\n"
         "  --exact      take --period or --frequency as it is, over the whole\n"
         "               stretch that -b, -e and -l give\n"
         "  --any-wav    read such a file, but take the stretch as one period\n"
         "  --channel=N  analyse channel N (from 1) instead of the mix of all\n"
         "  --notes      find every note and read each as --auto does, with a\n"
         "               \"note:\" line, a table and files of its own ({note} in\n"
         "               --out and --plot: its number; default out-{note}.wav)\n"
         "  --ka1-notes=PATH  with --notes and a ka1 file: each note's levels in a\n"
         "               copy of it at PATH, with {note}; the file named is only read\n"
         "  --envelopes=PATH  each harmonic's level frame by frame through the note\n"
         "               (every note with --notes) as CSV; with --json, each\n"
         "               harmonic's peak, attack, decay, sustain and release\n"
         "  --envelope-plot=PATH  draw them into an SVG picture, the notes marked\n"
         "\n"
         "Outputs:\n"
         "  --json       one JSON object per input on standard output instead of the\n"
         "               text (not with -v)\n"
         "  --out=PATH   write the resynthesis to PATH instead of out.wav\n"
         "  --plot=PATH  draw the levels and one period of the input over its\n"
         "               resynthesis into an SVG picture (with --each, {name} as in\n"
         "               --out)\n"
         "  --each       analyse every file named after it with the options before\n"
         "               it; --out=res/{name}.wav names each resynthesis (default\n"
         "               {name}.out.wav); the status is the largest of the files'\n"
         "  --jobs=N     with --each, analyse N files at once (default: one per\n"
         "               processor); the reports keep the order of the files\n"
         "\n"
         "  --help       this screen        --version   the version\n";
}

}  // namespace partigen
