#pragma once
// Points this process's standard input at a fresh empty file for as long as it lives, so that a
// child that inherits the input is told apart from one given /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace virel::test_support {

class StdinFromFile {
 public:
  explicit StdinFromFile(std::filesystem::path file) : file_(std::move(file)) {
    std::ofstream(file_, std::ios::binary).close();
    saved_ = ::dup(0);
    const int fd = ::open(file_.c_str(), O_RDONLY);
    if (saved_ < 0 || fd < 0 || ::dup2(fd, 0) < 0) {
      throw std::system_error(errno, std::generic_category(), "standard input");
    }
    ::close(fd);
  }
  StdinFromFile(const StdinFromFile&) = delete;
  StdinFromFile& operator=(const StdinFromFile&) = delete;
  ~StdinFromFile() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }
  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

}  // namespace virel::test_support
