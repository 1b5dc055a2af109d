#pragma once

// A fresh directory under the system's temporary folder, removed with everything in it when the
// object goes. Every file a test writes goes under one of these.

#include <filesystem>
#include <string>

namespace marquelle::testing {

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return mPath; }
  // The path of a name inside the directory, as a string.
  std::string file(const std::string& name) const;
  // Writes the bytes to a file inside the directory and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path mPath;
};

}  // namespace marquelle::testing
