/* The floor for --auto on a long recording: start, map a canonical WAV of
   24-bit stereo PCM, decode every frame once to the mean of its channels,
   print their sum, exit. Only the C library and the system. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size < 44) return 1;
  const unsigned char* bytes = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (bytes == MAP_FAILED) return 1;
  size_t frames = ((size_t)info.st_size - 44) / 6;
  double sum = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const unsigned char* f = bytes + 44 + 6 * i;
    int32_t left = (int32_t)((uint32_t)f[0] << 8 | (uint32_t)f[1] << 16 | (uint32_t)f[2] << 24) >> 8;
    int32_t right = (int32_t)((uint32_t)f[3] << 8 | (uint32_t)f[4] << 16 | (uint32_t)f[5] << 24) >> 8;
    sum += 0.5 * ((double)left + (double)right);
  }
  printf("%.17g\n", sum);
  return 0;
}
