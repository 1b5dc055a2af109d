#include "core/archive/xml_input_archive.h"

#include <memory>
#include <sstream>

#include <boost/archive/xml_archive_exception.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <gtest/gtest.h>

namespace marquelle::core::archive::exported {

// A class hierarchy loaded through a base pointer: only works when the archive is registered
// for exported classes.
struct Node {
  virtual ~Node() = default;
  int id = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& boost::serialization::make_nvp("id", id);
  }
};

struct CameraNode : Node {
  double focal = 0.0;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
    ar& boost::serialization::make_nvp("focal", focal);
  }
};

}  // namespace marquelle::core::archive::exported

BOOST_CLASS_EXPORT_GUID(marquelle::core::archive::exported::CameraNode, "CameraNode")

namespace marquelle::core::archive {
namespace {

using boost::serialization::make_nvp;

struct Shot {
  int frames = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& make_nvp("frames", frames);
  }
};

struct Project {
  std::string title;
  Shot shot;
  int hidden = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& make_nvp("title", title);
    ar& make_nvp("shot", shot);
    ar& make_nvp(static_cast<const char*>(nullptr), hidden);
  }
};

std::string written(const Project& project) {
  std::ostringstream out;
  {
    boost::archive::xml_oarchive archive(out);
    archive << make_nvp("Project", project);
  }
  return out.str();
}

Project sample() {
  Project project;
  project.title = "harbour pan";
  project.shot.frames = 250;
  project.hidden = 17;
  return project;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  return text.replace(at, from.size(), to);
}

// What the load command shows for a failed read.
std::string loadMessage(const std::exception& e, const XmlInputArchive& archive) {
  return std::string(e.what()) + ": " + archive.getElementPath() + ";\n last start tag: \"" +
         archive.getLastStartTag() + "\", last end tag: \"" + archive.getLastEndTag() + "\"";
}

TEST(XmlInputArchive, CompleteReadEndsWithAnEmptyPath) {
  std::istringstream in(written(sample()));
  XmlInputArchive archive(in);
  EXPECT_EQ("", archive.getElementPath());
  EXPECT_EQ("", archive.getLastStartTag());
  Project project;
  archive >> make_nvp("Project", project);
  EXPECT_EQ("harbour pan", project.title);
  EXPECT_EQ(250, project.shot.frames);
  EXPECT_EQ(17, project.hidden);
  EXPECT_EQ("", archive.getElementPath());
  EXPECT_EQ("Project", archive.getLastEndTag());
  // The unnamed item neither opened an element nor became a tag.
  EXPECT_EQ("frames", archive.getLastStartTag());
}

std::string headerOnly(const std::string& text) { return text.substr(0, text.find("<Project")); }

TEST(XmlInputArchive, FailedReadsNameWhereTheyStopped) {
  const std::string complete = written(sample());
  const struct {
    const char* what;
    std::string text;
    bool tagMismatch;
    const char *path, *lastStart, *lastEnd;
  } cases[] = {
      {"header only", headerOnly(complete), false, "Project-> ", "Project", ""},
      {"bad value three deep",
       replaced(complete, "<frames>250</frames>", "<frames>x</frames>"), false,
       "Project-> shot-> frames-> ", "frames", "title"},
      {"mismatched end tag", replaced(complete, "</shot>", "</take>"), true, "Project-> shot-> ",
       "frames", "frames"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    XmlInputArchive archive(in);
    Project project;
    try {
      archive >> make_nvp("Project", project);
      ADD_FAILURE() << "no throw: " << c.what;
    } catch (const boost::archive::archive_exception& e) {
      const bool mismatch = dynamic_cast<const boost::archive::xml_archive_exception*>(&e);
      EXPECT_EQ(c.tagMismatch, mismatch) << c.what;
      if (!c.tagMismatch) {
        EXPECT_EQ(boost::archive::archive_exception::input_stream_error, e.code) << c.what;
      }
      EXPECT_EQ(std::string(e.what()) + ": " + c.path + ";\n last start tag: \"" + c.lastStart +
                    "\", last end tag: \"" + c.lastEnd + "\"",
                loadMessage(e, archive))
          << c.what;
    }
  }
}

TEST(XmlInputArchive, StartTagNamesAreNotCompared) {
  std::istringstream in(replaced(written(sample()), "<title>", "<caption>"));
  XmlInputArchive archive(in);
  Project project;
  archive >> make_nvp("Project", project);
  EXPECT_EQ("", archive.getElementPath());
  EXPECT_EQ("Project", archive.getLastEndTag());
  EXPECT_EQ("harbour pan", project.title);
}

TEST(XmlInputArchive, ExportedClassesLoadThroughABasePointer) {
  std::ostringstream out;
  {
    exported::CameraNode camera;
    camera.id = 3;
    camera.focal = 1.25;
    const exported::Node* node = &camera;
    boost::archive::xml_oarchive archive(out);
    archive << make_nvp("Project", node);
  }
  std::istringstream in(out.str());
  XmlInputArchive archive(in);
  exported::Node* node = nullptr;
  archive >> make_nvp("Project", node);
  std::unique_ptr<exported::Node> owned(node);
  const auto* camera = dynamic_cast<const exported::CameraNode*>(owned.get());
  ASSERT_NE(nullptr, camera);
  EXPECT_EQ(3, camera->id);
  EXPECT_EQ(1.25, camera->focal);
  EXPECT_EQ("Project", archive.getLastEndTag());
}

TEST(XmlInputArchive, StreamWithoutHeaderIsRefused) {
  const std::string texts[] = {"", "not xml at all", "<Project><title>x</title></Project>",
                               std::string("\x00\xff\x13<boost_serialization", 22)};
  for (const auto& text : texts) {
    std::istringstream in(text);
    EXPECT_THROW(XmlInputArchive archive(in), boost::archive::archive_exception) << text;
  }
}

TEST(XmlInputArchive, TruncatedFilesFailCleanly) {
  const std::string text = written(sample());
  const std::size_t end = text.find("</Project>") + 10;
  for (std::size_t length = 0; length < end; ++length) {
    std::istringstream in(text.substr(0, length));
    try {
      XmlInputArchive archive(in);
      Project project;
      archive >> make_nvp("Project", project);
      ADD_FAILURE() << "read succeeded at length " << length;
    } catch (const std::exception&) {
    }
  }
}

}  // namespace
}  // namespace marquelle::core::archive
