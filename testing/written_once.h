#pragma once

// Files a test program writes once and copies into each test's own folder: the synthetic nodal
// clip (testing/nodal_clip.h) costs seconds under the sanitizers, where a copy of its frames takes
// a moment, and a fixture that wrote the same clip for every test spent most of its time on it.

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "testing/temporary_directory.h"

namespace marquelle::testing {

// Copies into the directory (made if missing) what `write` puts into an empty folder, written the
// first time the name is asked for; one name stands for one content throughout the program.
inline void copyWrittenOnce(const std::string& name,
                            const std::function<void(const std::string& folder)>& write,
                            const std::filesystem::path& directory) {
  static const TemporaryDirectory made;
  static std::map<std::string, std::filesystem::path> written;
  auto found = written.find(name);
  if (found == written.end()) {
    const std::filesystem::path folder = made.path() / std::to_string(written.size());
    // A write that failed before leaves nothing behind for this one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    write(folder.string());
    found = written.emplace(name, folder).first;
  }
  std::filesystem::create_directories(directory);
  std::filesystem::copy(found->second, directory, std::filesystem::copy_options::recursive);
}

}  // namespace marquelle::testing
