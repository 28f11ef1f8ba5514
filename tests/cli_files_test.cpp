// What the outputs may and may not write over, run as the built program:
// nodes that are not files are written through, a replaced file keeps its
// mode, and no output lands on an input or on another output.
#include "support/cli_case.hpp"
#include "support/ka1_oracle.hpp"
#include "support/wav_builder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace partigen;

namespace {

using bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const bytes a_tone = one_period_wav(64, 3);
const bytes b_tone = one_period_wav(80, 2);
// A ka1 file to patch: the bytes only need to be there.
const bytes blank_ka1(1060, 7);

// Fills size bytes with fill, then writes head over the start; head must be no longer than size.
bytes with_head(std::string_view head, std::size_t size, uint8_t fill) {
  bytes file(size, fill);
  std::copy(head.begin(), head.end(), file.begin());
  return file;
}

// Only the PNG signature followed by filler: enough to be recognised by its start, not a picture.
const bytes png = with_head("\x89PNG\r\n\x1A\n", 1200, 0xC3);

// lstat does not follow links, so a symlink's own mode is returned. The result includes the file
// type bits, which callers test with S_ISFIFO or S_ISCHR, or mask off with 07777 to keep the
// permissions.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// Everything a reader of the FIFO at `path` receives until the writer
// closes it, or what came within the time allowed. Opened without waiting,
// so a run that never opens the FIFO cannot hang the test.
std::string read_fifo(const fs::path& path) {
  // A non-blocking open of a FIFO for reading returns at once, even while no writer has it open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "could not open the FIFO";
  std::string got;
  bool writer_seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop reads until the writer closes the FIFO or 30 seconds pass.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{fd, POLLIN, 0};
    // Waits up to 100 ms for data, and the read below decides what happened.
    poll(&wait, 1, 100);
    char buffer[4096];
    // While no writer has the FIFO open, read returns 0. With a writer but no data it returns -1,
    // and the loop simply goes round again.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      writer_seen = true;
    } else if (n == 0 && writer_seen) {
      break;  // the writer closed it
    } else if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no writer yet
    }
  }
  close(fd);
  return got;
}

TEST(CliFiles, NodesThatAreNotFilesAreWrittenThrough) {
  temp_dir dir;
  write_file(dir.file("in.wav"), a_tone);

  // A FIFO with a reader gets the whole resynthesis and stays a FIFO.
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::string piped;
  // The reader starts before the run, so the program finds a reader when it opens the FIFO to
  // write; a blocking open for writing waits until a reader exists.
  std::thread reader([&] { piped = read_fifo(dir.path() / "pipe"); });
  const program_result to_fifo = run_partigen({"-t1", "--out=pipe", "--any-wav", "in.wav"}, dir.path());
  reader.join();
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
  // The whole 172-byte resynthesis arrived.
  EXPECT_EQ(piped.size(), 44u + 128u);
  EXPECT_EQ(piped.substr(0, 4), "RIFF");
  // The FIFO was written into, not replaced by a regular file.
  EXPECT_TRUE(S_ISFIFO(mode_of(dir.path() / "pipe")));

  // A link to a descriptor, as /dev/stdout is: written into standard output.
  fs::create_symlink("/proc/self/fd/1", dir.path() / "stdout");
  // --json also writes to standard output, so the WAV bytes are searched for rather than compared
  // as a whole.
  const program_result to_stdout = run_partigen({"-t1", "--json", "--out=stdout", "in.wav"}, dir.path());
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_NE(to_stdout.out.find("RIFF"), std::string::npos);
  // The link is still there and was not replaced.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "stdout"));

  // A character device like /dev/null, made here: it stays a device.
  if (mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here (mknod needs privileges)";
  }
  // Two outputs may share it: nothing is replaced there.
  const program_result to_device = run_partigen({"-t1", "--out=null", "--plot=null", "in.wav"}, dir.path());
  EXPECT_EQ(to_device.status, 0) << to_device.err;
  EXPECT_TRUE(S_ISCHR(mode_of(dir.path() / "null")));
}

TEST(CliFiles, AReplacedFileKeepsItsMode) {
  temp_dir dir;
  write_file(dir.file("in.wav"), a_tone);
  // Both files exist beforehand, with 3 bytes each and their own permissions.
  for (const char* name : {"out.wav", "picture.svg"}) write_file(dir.file(name), {1, 2, 3});
  ASSERT_EQ(chmod(dir.file("out.wav").c_str(), 0660), 0);
  ASSERT_EQ(chmod(dir.file("picture.svg").c_str(), 0604), 0);
  const program_result result = run_partigen({"-t1", "--plot=picture.svg", "in.wav"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  // Masking with 07777 keeps only the permission bits. The mode is kept while the content is new:
  // out.wav is now 172 bytes.
  EXPECT_EQ(mode_of(dir.path() / "out.wav") & 07777, 0660u);
  EXPECT_EQ(mode_of(dir.path() / "picture.svg") & 07777, 0604u);
  EXPECT_EQ(fs::file_size(dir.path() / "out.wav"), 44u + 128u);
}

// Each case lays out its files, runs, and checks that the files it names
// are exactly as they were: nothing was written over.
TEST(CliFiles, NoOutputOverAnInputOrAnotherOutput) {
  // Every case starts from these files. d1/x.wav and d2/x.wav share a stem but differ in content.
  const std::map<std::string, bytes> files = {
      {"a.wav", a_tone}, {"b.wav", b_tone}, {"k.ka1", blank_ka1}, {"d1/x.wav", a_tone}, {"d2/x.wav", b_tone},
      {"d1/x.png", png}};
  // Each case gives its arguments, the expected status and standard error, and the files that must
  // keep their bytes.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::vector<std::string> untouched;
  } cases[] = {
      {"the resynthesis over the input", {"--auto", "--out=a.wav", "a.wav"}, 10,
       "the resynthesis a.wav is also the input a.wav: nothing was written\n", {"a.wav"}},
      {"the same file by another path", {"--any-wav", "--out=./d1/../a.wav", "a.wav"}, 10,
       "the resynthesis ./d1/../a.wav is also the input a.wav: nothing was written\n", {"a.wav"}},
      {"the picture over the input", {"--plot=a.wav", "a.wav"}, 10,
       "the picture a.wav is also the input a.wav: nothing was written\n", {"a.wav"}},
      {"the ka1 file as the resynthesis", {"--any-wav", "--out=k.ka1", "a.wav", "k.ka1"}, 10,
       "the ka1 file k.ka1 is also the resynthesis k.ka1: nothing was written\n", {"k.ka1"}},
      {"the picture as the resynthesis", {"--out=new.wav", "--plot=new.wav", "a.wav"}, 10,
       "the picture new.wav is also the resynthesis new.wav: nothing was written\n", {}},
      {"a recording named as the ka1 file", {"--auto", "-t4", "a.wav", "b.wav", "c.wav"}, 10,
       "the ka1 file b.wav is a WAV file, not a ka1 file: nothing was written\n", {"a.wav", "b.wav"}},
      {"the same with the classic command line", {"-t4", "a.wav", "b.wav"}, 10,
       "the ka1 file b.wav is a WAV file, not a ka1 file: nothing was written\n", {"b.wav"}},
      {"the input as the ka1 file", {"-t4", "a.wav", "a.wav"}, 10,
       "the ka1 file a.wav is a WAV file, not a ka1 file: nothing was written\n", {"a.wav"}},
      {"each resynthesis over its input", {"-t1", "--out={name}.wav", "--each", "a.wav", "b.wav"}, 10,
       "a.wav: the resynthesis a.wav is also the input a.wav: nothing was written\n"
       "b.wav: the resynthesis b.wav is also the input b.wav: nothing was written\n",
       {"a.wav", "b.wav"}},
      {"an input that is no recording claims no output", {"-t1", "--any-wav", "--out=o/{name}.wav", "--each", "d1/x.png", "d1/x.wav"},
       3, "d1/x.png: this file doesn't look like a .wav\n", {"d1/x.png", "d1/x.wav"}},
      {"one resynthesis over another input", {"-t1", "--out=d1/{name}.wav", "--each", "d2/x.wav", "d1/x.wav"}, 10,
       "d2/x.wav: the resynthesis d1/x.wav is also the input d1/x.wav: nothing was written\n"
       "d1/x.wav: the resynthesis d1/x.wav is also the input d1/x.wav: nothing was written\n",
       {"d1/x.wav", "d2/x.wav"}},
  };
  // Each case runs in a fresh folder, with d1, d2 and o made and all the files written, so no case
  // sees another's outputs. In the PNG case, d1/x.png fails to read with status 3 and claims no
  // output, so d1/x.wav writes o/x.wav without a clash.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    fs::create_directories(dir.path() / "d1");
    fs::create_directories(dir.path() / "d2");
    fs::create_directories(dir.path() / "o");
    for (const auto& [name, content] : files) write_file(dir.file(name), content);
    const program_result result = run_partigen(c.args, dir.path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    // Compared byte for byte with the contents that were laid out.
    for (const std::string& name : c.untouched) EXPECT_EQ(read_file(dir.file(name)), files.at(name)) << name;
    // No case leaves the default out.wav or new.wav behind. In the case of the picture as the
    // resynthesis, neither output was written.
    EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));
    EXPECT_FALSE(fs::exists(dir.path() / "new.wav"));
  }
}

TEST(CliFiles, AKa1FileThatIsRecognisablySomethingElseIsNeverPatched) {
  // Text that looks like the SVG --plot writes, with UTF-8 accents, tabs and CRLF line ends, grown
  // past 1200 bytes.
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
  while (svg.size() < 1200) svg += "  <text x=\"10\" y=\"20\">harmonic \xC3\xA9t\xC3\xA9\t1:127</text>\r\n";
  bytes random(1060);
  uint32_t state = 12345;
  // A linear congruential generator seeded with 12345 that keeps the top byte of each state. It
  // gives the same 1060 bytes on every run, with no header to recognise them by.
  for (uint8_t& b : random) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  bytes bad_checksum = ka1_with_checksum(1060, 0x86);
  // Flips one bit of a ka1 file whose checksum was right.
  bad_checksum[254] ^= 1;
  const struct {
    const char* what;
    bytes ka1;
    const char* is;  // what the refusal calls it; nullptr: patched
    bool warned;     // with a long option, the checksum does not match
  } cases[] = {
      {"an SVG picture, as --plot writes", bytes(svg.begin(), svg.end()), "text", false},
      {"a PNG image", png, "a PNG image", false},
      {"a JPEG image", with_head("\xFF\xD8\xFF\xE0\x00\x10JFIF", 2000, 0x80), "a JPEG image", false},
      {"a PDF document", with_head("%PDF-1.7\n%\xE2\xE3", 1500, 0x91), "a PDF document", false},
      {"a ZIP archive", with_head("PK\x03\x04\x14\x00", 1100, 0x00), "a ZIP archive", false},
      {"a gzip archive", with_head("\x1F\x8B\x08\x00", 1100, 0xEE), "a gzip archive", false},
      {"a program", with_head("\x7F" "ELF\x02\x01\x01", 1100, 0x00), "a program (ELF)", false},
      {"random bytes", random, nullptr, true},
      {"a ka1 file whose checksum is wrong", bad_checksum, nullptr, true},
      {"a ka1 file", ka1_with_checksum(1060, 0x86), nullptr, false},
  };
  for (const auto& c : cases) {
    // Each file is tried with the classic command line, and again with --any-wav put in front.
    for (const bool long_option : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (long_option ? ", --auto" : ", classic"));
      temp_dir dir;
      write_file(dir.file("a.wav"), a_tone);
      write_file(dir.file("k.ka1"), c.ka1);
      std::vector<std::string> args = {"-t3", "a.wav", "k.ka1"};
      if (long_option) args.insert(args.begin(), "--any-wav");
      const program_result result = run_partigen(args, dir.path());
      // A recognised kind of file is refused with status 10 under either command line. The ka1
      // file keeps its bytes, and no resynthesis is written.
      if (c.is != nullptr) {
        EXPECT_EQ(result.status, 10);
        EXPECT_EQ(result.err, "the ka1 file k.ka1 is " + std::string(c.is) + ", not a ka1 file: nothing was written\n");
        EXPECT_EQ(read_file(dir.file("k.ka1")), c.ka1);
        EXPECT_FALSE(fs::exists(dir.path() / "out.wav"));
        continue;
      }
      // Otherwise the file is patched, with status 0.
      EXPECT_EQ(result.status, 0);
      // Only the long-option run warns about a checksum that does not match; the classic command
      // line patches without a word.
      EXPECT_EQ(result.err, c.warned && long_option ? "warning: the checksum of the ka1 file k.ka1 does not match its "
                                                      "contents: it may be damaged, or not a ka1 file; patched all "
                                                      "the same\n"
                                                    : "");
      // The patched file must equal what expected_ka1_patch makes from the original bytes and the
      // levels in the printed table.
      EXPECT_EQ(read_file(dir.file("k.ka1")), expected_ka1_patch(c.ka1, table_levels(result.out)));
    }
  }
}

}  // namespace
