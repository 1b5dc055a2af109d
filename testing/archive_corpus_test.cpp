// The inputs the archive fuzz target found (archive_corpus/, each a small file), read as every
// kind of archive the program reads: each is read or refused with a message, and leaves no node
// behind. Under the sanitizers this also finds what the fuzzer's sanitizers found.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/archive/basic_archive.hpp>
#include <gtest/gtest.h>

#include "testing/hostile_archives.h"
#include "testing/real_kind_archives.h"
#include "testing/temporary_directory.h"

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

// Every input read as a project of the real node kinds, in a folder holding the images its clips
// read.
TEST(ArchiveCorpus, EveryInputIsReadOrRefusedWithAMessageAsAProjectOfRealKinds) {
  const TemporaryDirectory folder;
  const std::string project = realKindsProjectFile(folder.path().string());
  std::string outcome;
  EXPECT_EQ("", realKindsUnsoundness(project, folder.path().string(), &outcome));
  EXPECT_EQ("read", outcome) << "the fuzzer's seed";
  for (const auto& entry : std::filesystem::directory_iterator(MARQUELLE_ARCHIVE_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ("", realKindsUnsoundness(contents(entry.path()), folder.path().string()))
        << entry.path().filename();
  }
}

// Inputs of faults the reader once had, kept by name: each is refused with the reader's own
// message, saying where it stopped.
TEST(ArchiveCorpus, TheNamedInputsAreRefusedWithTheirMessages) {
  const TemporaryDirectory folder;
  (void)realKindsProjectFile(folder.path().string());
  const auto corpus = [](const std::string& name) {
    return contents(std::filesystem::path(MARQUELLE_ARCHIVE_CORPUS) / name);
  };
  const std::string own = std::to_string(unsigned(boost::archive::BOOST_ARCHIVE_VERSION()));
  const ReadOutcomes wide = readEverywhere(corpus("archive_version_65536.xml"));
  EXPECT_EQ("XmlInputArchive, archive version 65536 newer than the reader's " + own,
            wide.project.message);
  EXPECT_EQ("XmlInputArchive, archive version 99 newer than the reader's " + own,
            readEverywhere(corpus("archive_version_99.xml")).copy.message);
  const std::string cut = readEverywhere(corpus("cut_inside_a_start_tag.xml")).project.message;
  EXPECT_EQ(0u, cut.rfind("XmlInputArchive, the text ends inside a start tag, after ", 0)) << cut;
  std::string nan;
  EXPECT_EQ("", realKindsUnsoundness(corpus("nan_in_a_camera_move.xml"), folder.path().string(), &nan));
  const std::string stop = "-> mRotation-> mS-> ";
  EXPECT_EQ(nan.size() - stop.size(), nan.find(stop)) << nan;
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
