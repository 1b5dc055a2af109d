// The fuzz target of the program's archive reading (libFuzzer): every input is read as a node
// copy, as a project file and as a Qt string of probe nodes, and as a project file of the real
// node kinds in a folder holding the images its clips read, and must be read or refused with a
// message, leaving no node behind. The inputs it finds are kept in archive_corpus/, which
// archive_corpus_test reads in every test run. A clang build with the fuzz targets, and a run
// that starts from the real archives (written into the seed folder first) and merges what it
// finds into the corpus (the seed of the whole real-kinds project is some 57 kB; the corpus keeps
// inputs of up to 8 kB):
//
//   CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
//     -DMARQUELLE_SANITIZE=address -DMARQUELLE_BUILD_FUZZERS=ON -DMARQUELLE_BUILD_BENCHMARKS=OFF
//   ninja -C build/fuzz testing/archive_fuzzer
//   MARQUELLE_ARCHIVE_SEEDS=seeds build/fuzz/testing/archive_fuzzer -jobs=4 -workers=4 \
//     -max_total_time=420 -max_len=65536 found/ seeds/ testing/archive_corpus/
//   build/fuzz/testing/archive_fuzzer -merge=1 -max_len=8192 testing/archive_corpus/ found/

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/hostile_archives.h"
#include "testing/real_kind_archives.h"
#include "testing/temporary_directory.h"

namespace {

// The folder of the real kinds' project, with its images, for the whole run.
const marquelle::testing::TemporaryDirectory& projectFolder() {
  static const marquelle::testing::TemporaryDirectory folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  using marquelle::testing::RealKinds;
  const std::string projects = projectFolder().path().string();
  const std::string realKinds[] = {
      marquelle::testing::realKindsProjectFile(projects, RealKinds::Clip),
      marquelle::testing::realKindsProjectFile(projects, RealKinds::Scene),
      marquelle::testing::realKindsProjectFile(projects, RealKinds::Whole)};
  if (const char* seeds = std::getenv("MARQUELLE_ARCHIVE_SEEDS")) {
    const std::filesystem::path folder(seeds);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "node_copy.xml", std::ios::binary) << marquelle::testing::realNodeCopy();
    std::ofstream(folder / "project.xml", std::ios::binary)
        << marquelle::testing::realProjectFile();
    std::ofstream(folder / "string.xml", std::ios::binary)
        << marquelle::testing::realStringArchive();
    std::ofstream(folder / "real_clip.xml", std::ios::binary) << realKinds[0];
    std::ofstream(folder / "real_scene.xml", std::ios::binary) << realKinds[1];
    std::ofstream(folder / "real_whole.xml", std::ios::binary) << realKinds[2];
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string problems =
      marquelle::testing::unsoundness(bytes) +
      marquelle::testing::realKindsUnsoundness(bytes, projectFolder().path().string());
  if (!problems.empty()) {
    std::fprintf(stderr, "unsound read: %s\n", problems.c_str());
    std::abort();
  }
  return 0;
}
