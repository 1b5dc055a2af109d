#pragma once

// The demo project (app/demo_maker.h) made once per test program and copied whole for each test
// that opens it: the maker imports, analyses and renders, a good part of a minute under the
// sanitizers, where a copy of its folder takes a moment. The copy opens where it lies, since the
// project names its frames and images relative to its file. GUI thread, with the application
// object in place (the maker runs commands).

#include <filesystem>

#include "app/demo_maker.h"
#include "testing/temporary_directory.h"

namespace marquelle::testing {

// Copies the demo's folder (demo.mqs, frames/, background/) to the directory, which must not
// exist yet, and returns the copy's project file.
inline std::filesystem::path copyOfDemoProject(const std::filesystem::path& directory) {
  static const TemporaryDirectory made;
  static const std::filesystem::path original = app::makeDemoProject(made.path() / "demo");
  std::filesystem::copy(original.parent_path(), directory,
                        std::filesystem::copy_options::recursive);
  return directory / original.filename();
}

}  // namespace marquelle::testing
