#pragma once
// A C stream that writes into memory, for what a run prints that is held
// back (the runs of --each side by side, the messages of a JSON report).

#include <cstdio>
#include <cstdlib>
#include <string>

namespace partigen {

class text_stream {
 public:
  text_stream() : stream_(open_memstream(&text_, &size_)) {}
  ~text_stream() {
    close();
    std::free(text_);
  }
  text_stream(const text_stream&) = delete;
  text_stream& operator=(const text_stream&) = delete;

  // Null when there was no memory for the stream.
  std::FILE* get() const { return stream_; }
  // Everything written, and the stream closed.
  std::string take() {
    close();
    return text_ != nullptr ? std::string(text_, size_) : std::string();
  }

 private:
  void close() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
  }
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

}  // namespace partigen
