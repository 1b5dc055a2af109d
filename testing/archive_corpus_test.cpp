// The inputs the archive fuzz target found (archive_corpus/, each a small file), read as every
// kind of archive the program reads: each is read or refused with a message, and leaves no node
// behind. Under the sanitizers this also finds what the fuzzer's sanitizers found.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/hostile_archives.h"

namespace marquelle::testing {
namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ArchiveCorpus, EveryInputIsReadOrRefusedWithAMessage) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(MARQUELLE_ARCHIVE_CORPUS))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 20u) << "the corpus is missing";
  for (const auto& file : files) {
    const std::string bytes = contents(file);
    EXPECT_LE(bytes.size(), 8192u) << file.filename() << ": corpus files stay small";
    EXPECT_EQ("", unsoundness(bytes)) << file.filename();
  }
}

// The seeds the fuzzer starts from read, each through its own reader.
TEST(ArchiveCorpus, TheRealArchivesRead) {
  const std::string tree = describeTree(*makeProbeTree());
  EXPECT_EQ("Hafen \u2013 Morgen(a(c),b)", tree);
  const ReadOutcomes copy = readEverywhere(realNodeCopy());
  EXPECT_TRUE(copy.copy.read) << copy.copy.message;
  EXPECT_EQ(tree, copy.copy.message);
  const ReadOutcomes project = readEverywhere(realProjectFile());
  EXPECT_TRUE(project.project.read) << project.project.message;
  EXPECT_EQ(tree, project.project.message);
  const ReadOutcomes string = readEverywhere(realStringArchive());
  EXPECT_TRUE(string.string.read) << string.string.message;
  EXPECT_EQ(realString().toStdString(), string.string.message);
  EXPECT_EQ(0, liveProbeNodes());
}

}  // namespace
}  // namespace marquelle::testing
