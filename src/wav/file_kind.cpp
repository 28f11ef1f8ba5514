/*
 * Tells a file's kind from its first bytes by testing magic numbers at fixed offsets, first match
 * winning. Containers whose magic says little are settled first: RIFF by its form type, FORM by
 * AIFF or AIFC, and Ogg by its first packet. Then comes a flat table, and last the tests that need
 * more than one fixed string: bzip2's level digit, two MP3 frames in a row, and a PE header found
 * through the MZ header. Every test goes through holds, which fails on a head too short, so a
 * short head gives nothing rather than a read past its end. is_text separately decides whether
 * bytes read as UTF-8 text.
 */
#include "wav/file_kind.hpp"

#include "common/utf8.hpp"

#include <array>
#include <cstring>

namespace partigen {

namespace {

// One magic number: the bytes `magic` at offset `at` mean `kind`.
struct signature {
  std::size_t at;          // where the magic number starts
  std::string_view magic;  // at least four bytes, gzip's three apart
  file_kind kind;
};

using namespace std::string_view_literals;

// One kind for every WAV variant: RIFF WAVE, RIFX, RF64 and BW64.
constexpr file_kind wav{"WAV", "a WAV file", true};
constexpr file_kind riff{"RIFF", "a RIFF file that holds no sound", false};

// The RIFF forms first: "RIFF" alone says nothing of what the file holds.
constexpr std::array riff_forms{
    signature{8, "WAVE"sv, wav},
    signature{8, "WEBP"sv, {"WebP", "a WebP image", false}},
    signature{8, "AVI "sv, {"AVI", "an AVI video", true}},
};

// Order matters where one magic starts another: "ftypM4A" comes before "ftyp", so an M4A is not
// reported as an MP4.
constexpr std::array signatures{
    signature{0, "RIFX"sv, wav},
    signature{0, "RF64"sv, wav},
    signature{0, "BW64"sv, wav},
    signature{0, "fLaC"sv, {"FLAC", "a FLAC file", true}},
    signature{0, ".snd"sv, {"AU", "an AU file", true}},
    signature{0, "caff"sv, {"CAF", "a CAF file", true}},
    signature{0, "wvpk"sv, {"WavPack", "a WavPack file", true}},
    signature{0, "MThd"sv, {"MIDI", "a MIDI file, which holds notes to play, not their sound", false}},
    signature{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv, {"WMA", "a WMA (ASF) file", true}},
    signature{0, "\x1A\x45\xDF\xA3"sv, {"Matroska", "a Matroska or WebM file", true}},
    signature{4, "ftypM4A"sv, {"M4A", "an M4A (AAC) file", true}},
    signature{4, "ftyp"sv, {"MP4", "an MP4 file", true}},
    signature{0, "\x89PNG\r\n\x1A\n"sv, {"PNG", "a PNG image", false}},
    signature{0, "\xFF\xD8\xFF\xE0"sv, {"JPEG", "a JPEG image", false}},
    signature{0, "\xFF\xD8\xFF\xE1"sv, {"JPEG", "a JPEG image", false}},
    signature{0, "\xFF\xD8\xFF\xDB"sv, {"JPEG", "a JPEG image", false}},
    signature{0, "\xFF\xD8\xFF\xEE"sv, {"JPEG", "a JPEG image", false}},
    signature{0, "GIF87a"sv, {"GIF", "a GIF image", false}},
    signature{0, "GIF89a"sv, {"GIF", "a GIF image", false}},
    signature{0, "II*\0"sv, {"TIFF", "a TIFF image", false}},
    signature{0, "MM\0*"sv, {"TIFF", "a TIFF image", false}},
    signature{0, "8BPS"sv, {"PSD", "a Photoshop image", false}},
    signature{0, "%PDF-"sv, {"PDF", "a PDF document", false}},
    signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, {"OLE", "an Office document", false}},
    signature{0, "PK\x03\x04"sv, {"ZIP", "a ZIP archive", false}},
    signature{0, "PK\x05\x06"sv, {"ZIP", "a ZIP archive", false}},
    signature{0, "PK\x07\x08"sv, {"ZIP", "a ZIP archive", false}},
    signature{0, "\x1F\x8B\x08"sv, {"gzip", "a gzip archive", false}},
    signature{0, "\xFD\x37\x7A\x58\x5A\x00"sv, {"xz", "an xz archive", false}},
    signature{0, "\x28\xB5\x2F\xFD"sv, {"zstd", "a zstd archive", false}},
    signature{0, "7z\xBC\xAF\x27\x1C"sv, {"7z", "a 7z archive", false}},
    signature{4, "1AY&SY"sv, {"bzip2", "a bzip2 archive", false}},
    signature{257, "ustar"sv, {"tar", "a tar archive", false}},
    signature{0, "SQLite format 3\0"sv, {"SQLite", "an SQLite database", false}},
    signature{0, "\x7F" "ELF"sv, {"ELF", "a program (ELF)", false}},
    signature{0, "\xCA\xFE\xBA\xBE"sv, {"Mach-O", "a program (Mach-O or Java)", false}},
    signature{0, "\xCF\xFA\xED\xFE"sv, {"Mach-O", "a program (Mach-O)", false}},
    signature{0, "\xCE\xFA\xED\xFE"sv, {"Mach-O", "a program (Mach-O)", false}},
    signature{0, "\0asm"sv, {"WebAssembly", "a WebAssembly program", false}},
};

// The length check comes first, so memcmp never runs past the end of `head`.
bool holds(std::span<const uint8_t> head, std::size_t at, std::string_view magic) {
  return head.size() >= at + magic.size() && std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

// What an Ogg file carries, from the first packet of its first page.
file_kind ogg_kind(std::span<const uint8_t> head) {
  // The first page has one segment: its packet starts after the 27-byte
  // header and the one-byte segment table.
  constexpr std::size_t packet = 28;
  // If the segment table is longer than one entry, the packet lies further on, none of these
  // match, and the result is plain Ogg, still counted as sound.
  if (holds(head, packet, "\x01vorbis")) return {"Ogg Vorbis", "an Ogg Vorbis file", true};
  if (holds(head, packet, "OpusHead")) return {"Opus", "an Opus file", true};
  if (holds(head, packet, "\x7F" "FLAC")) return {"Ogg FLAC", "an Ogg FLAC file", true};
  return {"Ogg", "an Ogg file", true};
}

// An MPEG audio layer III frame header at `at`: its length in bytes, or 0.
std::size_t mp3_frame_length(std::span<const uint8_t> head, std::size_t at) {
  if (head.size() < at + 4) return 0;
  const uint8_t* h = head.data() + at;
  // Eleven set bits of frame sync: the whole first byte and the top three bits of the second.
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const int layer = (h[1] >> 1) & 3;    // 1: layer III
  const int bitrate_index = h[2] >> 4;
  const int rate_index = (h[2] >> 2) & 3;
  // These header values have no entry in the tables below, so the header is not taken as a frame.
  if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return 0;
  constexpr std::array<int, 15> mpeg1_kbps{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  constexpr std::array<int, 15> mpeg2_kbps{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  constexpr std::array<int, 3> mpeg1_rates{44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int kbps = (mpeg1 ? mpeg1_kbps : mpeg2_kbps)[static_cast<std::size_t>(bitrate_index)];
  int rate = mpeg1_rates[static_cast<std::size_t>(rate_index)];
  if (version == 2) rate /= 2;
  if (version == 0) rate /= 4;
  const int samples_per_frame = mpeg1 ? 1152 : 576;
  const int padding = (h[2] >> 1) & 1;
  // Integer arithmetic, in this order. For MPEG-1 at 128 kbps and 44100 Hz: 1152 / 8 = 144, then
  // 144 × 128 × 1000 = 18,432,000, and / 44100 gives 417, or 418 with the padding bit.
  return static_cast<std::size_t>(samples_per_frame / 8 * kbps * 1000 / rate + padding);
}

// An MP3 file: its tags first, or two frames of layer III one after the
// other, which two bytes of sync alone would not tell from random data.
bool is_mp3(std::span<const uint8_t> head) {
  // "ID3" must be followed by a major version of 2 to 4 and a revision byte of 0 before the tag
  // counts.
  if (holds(head, 0, "ID3") && head.size() >= 5 && head[3] >= 2 && head[3] <= 4 && head[4] == 0) return true;
  const std::size_t first = mp3_frame_length(head, 0);
  // The second header must sit exactly where the first frame ends.
  return first >= 4 && mp3_frame_length(head, first) != 0;
}

// A Windows program: "MZ", and "PE\0\0" where its header says.
bool is_windows_program(std::span<const uint8_t> head) {
  if (!holds(head, 0, "MZ") || head.size() < 0x40) return false;
  // The low three bytes of the little-endian offset at 0x3C. It must point past the 64-byte header
  // it is read from, and holds fails when it points beyond `head`.
  const std::size_t at = std::size_t{head[0x3C]} | (std::size_t{head[0x3D]} << 8) | (std::size_t{head[0x3E]} << 16);
  return at >= 0x40 && holds(head, at, std::string_view("PE\0\0", 4));
}

}  // namespace

std::optional<file_kind> file_kind_of(std::span<const uint8_t> head) {
  // A RIFF file whose form type is in none of the entries is still named, as a RIFF that holds no
  // sound.
  if (holds(head, 0, "RIFF")) {
    for (const signature& form : riff_forms) {
      if (holds(head, form.at, form.magic)) return form.kind;
    }
    return riff;
  }
  if (holds(head, 0, "FORM") && (holds(head, 8, "AIFF") || holds(head, 8, "AIFC"))) {
    return file_kind{"AIFF", "an AIFF file", true};
  }
  if (holds(head, 0, "OggS")) return ogg_kind(head);
  // The flat table is reached only once RIFF, FORM and Ogg are ruled out.
  for (const signature& known : signatures) {
    if (holds(head, known.at, known.magic)) return known.kind;
  }
  // "BZh" alone is too short, so it counts only with a level digit from 1 to 9 and the block magic
  // after it.
  if (holds(head, 0, "BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9' && holds(head, 4, "1AY&SY")) {
    return file_kind{"bzip2", "a bzip2 archive", false};
  }
  // The weakest tests come last, so that any stronger magic wins first.
  if (is_mp3(head)) return file_kind{"MP3", "an MP3 file", true};
  if (is_windows_program(head)) return file_kind{"PE", "a program (Windows)", false};
  return std::nullopt;
}

// An empty span is not text.
bool is_text(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = 0; at < text.size();) {
    const utf8_character c = utf8_character_at(text, at);
    // A character that cannot be read counts as text only when the end of the bytes cut it short.
    // A bad sequence anywhere else means the bytes are not text.
    if (c.length == 0) return c.cut_short;  // the file goes on past the bytes read
    // The C0 and C1 control characters and DEL, but tab, CR and LF.
    if ((c.code < 0x20 && c.code != '\t' && c.code != '\r' && c.code != '\n') || (c.code >= 0x7F && c.code < 0xA0))
      return false;
    at += c.length;
  }
  return true;
}

}  // namespace partigen
