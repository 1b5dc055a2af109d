/*
 * Checks how XML archives are read back and how they are refused. Most tests write a small object
 * graph with Boost's own xml_oarchive, cut the text or swap one piece of it, and hand the result
 * to XmlInputArchive, which must restore the values or fail with an expected message. The class
 * ids, object ids and element paths in those messages follow from the order in which the serialize
 * methods name their members, so reordering members changes the expected texts. The remaining
 * tests cover the writing side's refusal of numbers that are not finite, the nesting limit and a
 * stream without a known length.
 */
#include "core/archive/xml_input_archive.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include <boost/archive/xml_archive_exception.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <gtest/gtest.h>

#include "core/archive/archive_text.h"
#include "core/exception/exception.h"

namespace marquelle::core::archive::exported {

// A class hierarchy loaded through a base pointer: only works when the archive is registered
// for exported classes.
struct Node {
  // The virtual destructor makes the hierarchy polymorphic: the library needs that to find the
  // real class behind a Node pointer, and the tests need it to delete the loaded object through
  // one.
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
    // base_object does more than call Node's serialize: it also records that CameraNode derives
    // from Node, which the library uses to convert a loaded CameraNode to the Node pointer being
    // read. Calling Node::serialize directly would lose that link.
    ar& boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
    ar& boost::serialization::make_nvp("focal", focal);
  }
};

struct LightNode : Node {
  double power = 0.0;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
    ar& boost::serialization::make_nvp("power", power);
  }
};

// Known to the program by name, but written only: no reader of this program reads it.
struct WrittenOnly : Node {
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    // A WrittenOnly in the text therefore contains a Node element, which
    // ClassesObjectsAndVersionsAreChecked looks for.
    ar& boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
  }
};

// A class of another hierarchy.
struct Stranger {
  // Has the same shape as Node but no relation to it, so a StrangerKind read where a Node is
  // expected can be refused on its type alone and not on its contents.
  virtual ~Stranger() = default;
  int id = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& boost::serialization::make_nvp("id", id);
  }
};

struct StrangerKind : Stranger {
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& boost::serialization::make_nvp("Stranger",
                                       boost::serialization::base_object<Stranger>(*this));
  }
};

}  // namespace marquelle::core::archive::exported

// The quoted names are what stands in class_name attributes, so the tests can swap one for
// another. The GUID form registers a name and also instantiates the serializers for the archive
// types whose headers are included above. KEY2 registers the name alone, which leaves WrittenOnly
// known but without a registered reader.
BOOST_CLASS_EXPORT_GUID(marquelle::core::archive::exported::CameraNode, "CameraNode")
BOOST_CLASS_EXPORT_GUID(marquelle::core::archive::exported::LightNode, "LightNode")
BOOST_CLASS_EXPORT_GUID(marquelle::core::archive::exported::StrangerKind, "StrangerKind")
BOOST_CLASS_EXPORT_KEY2(marquelle::core::archive::exported::WrittenOnly, "WrittenOnly")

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
    // A null name makes an item without tags: its value stands as bare text between the shot
    // element and the closing Project tag, and is found again by its position alone.
    ar& make_nvp(static_cast<const char*>(nullptr), hidden);
  }
};

std::string written(const Project& project) {
  std::ostringstream out;
  {
    // The block ends the archive before the text is taken, because the archive's destructor writes
    // the closing boost_serialization tag. Without the block, out.str() would return a text that
    // lacks it.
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
  // Changes the first occurrence only, so a pattern has to be specific enough to hit the intended
  // element. When the pattern is missing, the check below records it and replace then throws
  // std::out_of_range, since npos lies past the end of the text.
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  return text.replace(at, from.size(), to);
}

// What the load command shows for a failed read.
std::string loadMessage(const std::exception& e, const XmlInputArchive& archive) {
  // Needs the archive as it stood at the failure, so it has to be called while the archive still
  // exists.
  return std::string(e.what()) + ": " + archive.getElementPath() + ";\n last start tag: \"" +
         archive.getLastStartTag() + "\", last end tag: \"" + archive.getLastEndTag() + "\"";
}

TEST(XmlInputArchive, CompleteReadEndsWithAnEmptyPath) {
  std::istringstream in(written(sample()));
  XmlInputArchive archive(in);
  // The constructor has already read the header at this point, yet the header's root element
  // counts neither towards the path nor as a last start tag.
  EXPECT_EQ("", archive.getElementPath());
  EXPECT_EQ("", archive.getLastStartTag());
  Project project;
  archive >> make_nvp("Project", project);
  EXPECT_EQ("harbour pan", project.title);
  EXPECT_EQ(250, project.shot.frames);
  EXPECT_EQ(17, project.hidden);
  EXPECT_EQ("", archive.getElementPath());
  // Elements close in the order title, frames, shot, Project, while the last one to open is
  // frames. The two last-tag values therefore name different elements after a complete read.
  EXPECT_EQ("Project", archive.getLastEndTag());
  // The unnamed item neither opened an element nor became a tag.
  EXPECT_EQ("frames", archive.getLastStartTag());
}

// Returns what precedes the root object: the XML declaration, the doctype and the opening
// boost_serialization tag. A text without a Project element comes back whole, as find then gives
// npos.
std::string headerOnly(const std::string& text) { return text.substr(0, text.find("<Project")); }

TEST(XmlInputArchive, FailedReadsNameWhereTheyStopped) {
  const std::string complete = written(sample());
  // The path lists the elements open at the failure, outermost first. In the header-only case
  // Project is already on it although its tag never came. In the bad value case title has closed
  // and frames is still open. In the mismatch case frames was opened and closed, and shot stays on
  // the path because its own end tag was the wrong one.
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
      // Tag mismatches arrive as the derived xml_archive_exception and the other failures as the
      // plain base class, so the cast tells them apart: it gives null for the base.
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
  // Only the start tag is changed. The end tag still says title, which matches the name being
  // read, so the element closes normally and its value arrives.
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
    // Writing through the base pointer makes the archive store the class name along with the
    // object. A CameraNode written by value would carry no name to load it by.
    const exported::Node* node = &camera;
    boost::archive::xml_oarchive archive(out);
    archive << make_nvp("Project", node);
  }
  std::istringstream in(out.str());
  XmlInputArchive archive(in);
  exported::Node* node = nullptr;
  archive >> make_nvp("Project", node);
  // The read allocates the object and leaves its ownership to the caller. Taking it over before
  // the first assertion means that a failing ASSERT does not leak it.
  std::unique_ptr<exported::Node> owned(node);
  const auto* camera = dynamic_cast<const exported::CameraNode*>(owned.get());
  ASSERT_NE(nullptr, camera);
  EXPECT_EQ(3, camera->id);
  EXPECT_EQ(1.25, camera->focal);
  EXPECT_EQ("Project", archive.getLastEndTag());
}

TEST(XmlInputArchive, StreamWithoutHeaderIsRefused) {
  // The constructor reads the header, so it is the constructor that has to throw. The last text is
  // given with an explicit length because it begins with a zero byte, which would end an ordinary
  // literal at once.
  const std::string texts[] = {"", "not xml at all", "<Project><title>x</title></Project>",
                               std::string("\x00\xff\x13<boost_serialization", 22)};
  for (const auto& text : texts) {
    std::istringstream in(text);
    EXPECT_THROW(XmlInputArchive archive(in), boost::archive::archive_exception) << text;
  }
}

// A number that is not finite, which no reader takes back, is refused as the archive text is
// made, naming its element and the elements then open; finite numbers of every width are kept.
struct Lens {
  // The defaults are fractions that binary floating point holds exactly, apart from the float,
  // which is compared as a float. The test can therefore compare the values after a trip through
  // text with plain equality.
  double focal = 35.5;
  float aperture = 2.8f;
  long double distance = 4.25L;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& make_nvp("focal", focal);
    ar& make_nvp("aperture", aperture);
    ar& make_nvp("distance", distance);
  }
};

struct Rig {
  // Holds characters that XML must escape. The b in angle brackets also looks like a tag, yet it
  // must not turn up in the element paths of the expected messages.
  std::string name = "a <b> & \"c\"";
  Lens lens;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& make_nvp("name", name);
    ar& make_nvp("lens", lens);
  }
};

std::string rigText(const Rig& rig) {
  // The archive lives inside the callback, so its destructor has completed the text by the time
  // the callback returns to writeArchiveText.
  return writeArchiveText([&rig](std::ostringstream& out) {
    boost::archive::xml_oarchive archive(out);
    archive << make_nvp("Rig", rig);
  });
}

TEST(ArchiveText, NumbersThatAreNotFiniteAreRefusedWhereTheyAreWritten) {
  const std::string whole = rigText(Rig());
  std::istringstream in(whole);
  Rig read;
  // Clears the values that Rig starts with. Otherwise the comparisons below would succeed even if
  // nothing had been read into the lens.
  read.lens = Lens{0, 0, 0};
  {
    XmlInputArchive archive(in);
    archive >> make_nvp("Rig", read);
  }
  EXPECT_EQ(35.5, read.lens.focal);
  EXPECT_EQ(2.8f, read.lens.aperture);
  EXPECT_EQ(4.25L, read.lens.distance);
  EXPECT_EQ(Rig().name, read.name);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case spoils one member of a fresh lens. The message must name that member and end with
  // the path to it, such as Rig-> lens-> focal-> for focal. Float and long double have cases of
  // their own, and minus infinity keeps its sign.
  const struct {
    std::function<void(Lens&)> change;
    std::string message;
  } cases[] = {
      {[nan](Lens& l) { l.focal = nan; }, "the value of focal is not a finite number (nan): Rig-> lens-> focal-> "},
      {[inf](Lens& l) { l.focal = -inf; }, "the value of focal is not a finite number (-inf): Rig-> lens-> focal-> "},
      {[inf](Lens& l) { l.aperture = static_cast<float>(inf); }, "the value of aperture is not a finite number (inf): Rig-> lens-> aperture-> "},
      {[nan](Lens& l) { l.distance = nan; }, "the value of distance is not a finite number (nan): Rig-> lens-> distance-> "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Rig rig;
    c.change(rig.lens);
    // Stays in place if rigText does not throw, so a missing refusal shows up as a plain
    // difference of messages.
    std::string message = "nothing thrown";
    try {
      rigText(rig);
    } catch (const exception::Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(c.message, message);
  }
}

// Cut anywhere, a file fails with a message of its own: none carries the reason of a system call
// that failed before the read (here a file that was not found).
TEST(XmlInputArchive, TruncatedFilesFailCleanly) {
  const std::string text = written(sample());
  // The closing Project tag is 10 characters long, so this is the position just past it. The loop
  // stops one short of it: the longest text tried lacks just the final angle bracket, and each one
  // is an incomplete object.
  const std::size_t end = text.find("</Project>") + 10;
  const std::string stale = std::strerror(ENOENT);
  for (std::size_t length = 0; length < end; ++length) {
    std::istringstream in(text.substr(0, length));
    // Set again for each length and right before the read, so that the stale reason is in place
    // however the previous round left errno.
    errno = ENOENT;
    try {
      XmlInputArchive archive(in);
      Project project;
      archive >> make_nvp("Project", project);
      ADD_FAILURE() << "read succeeded at length " << length;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string::npos, std::string(e.what()).find(stale))
          << "cut at " << length << ": " << e.what();
    }
  }
}

// A text that ends inside what the reader is reading says what that is and where the text ends;
// the load message adds the elements then open.
TEST(XmlInputArchive, ATextCutShortSaysWhereItEnds) {
  const std::string text = written(sample());
  // Keeps the text up to and including the given piece, which makes that piece the last thing the
  // reader meets.
  const auto cut = [&text](const std::string& before) {
    return text.substr(0, text.find(before) + before.size());
  };
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {cut("<boost_serialization signature"), "the archive header"},
      {cut("<shot class_i"), "a start tag"},
      {cut("<title>harbour p"), "a text"},
      {cut("</ti"), "an end tag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    errno = ENOENT;
    std::istringstream in(c.text);
    std::string message = "read";
    try {
      XmlInputArchive archive(in);
      Project project;
      // Two levels of catch, because the constructor can fail as well. The cut inside the header
      // throws there, when no archive exists to ask for a path, and is caught outside with its
      // bare message. The other three fail during the read and get the path and last tags added.
      try {
        archive >> make_nvp("Project", project);
      } catch (const std::exception& e) {
        message = loadMessage(e, archive);
      }
    } catch (const std::exception& e) {
      message = e.what();
    }
    const std::string ends = "XmlInputArchive, the text ends inside " + c.message + ", after " +
                             std::to_string(c.text.size()) + " characters";
    // rfind from position 0 matches at the very start or not at all, so this is a prefix test. The
    // path and tags that loadMessage appends may follow.
    EXPECT_EQ(0u, message.rfind(ends, 0)) << message;
  }
}

// The header's archive version: the library's own and older ones read, a newer one is refused
// before the library narrows it to its 16-bit version type (which asserts from 65536 on).
TEST(XmlInputArchive, TheArchiveVersionIsChecked) {
  const std::string text = written(sample());
  const unsigned int own = boost::archive::BOOST_ARCHIVE_VERSION();
  const std::string ownVersion = "version=\"" + std::to_string(own) + "\"";
  ASSERT_NE(std::string::npos, text.find(ownVersion));
  // The sums with 0ull and 1ull give the list a single type, unsigned long long. 65536 and 65537
  // have 0 and 1 in their low 16 bits, so a check made after narrowing could take them for old
  // versions; they must be refused by their full value.
  for (const unsigned long long version : {own + 0ull, own - 1ull, own + 1ull, 99ull, 65535ull,
                                           65536ull, 65537ull, 4294967295ull}) {
    SCOPED_TRACE(version);
    std::istringstream in(replaced(text, ownVersion, "version=\"" + std::to_string(version) + "\""));
    std::string outcome = "read";
    try {
      XmlInputArchive archive(in);
      Project project;
      archive >> make_nvp("Project", project);
      EXPECT_EQ(250, project.shot.frames);
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(boost::archive::archive_exception::unsupported_version, e.code);
      outcome = e.what();
    }
    // Older and equal versions must read completely. The refusal must quote the number as the file
    // has it, not a narrowed one.
    EXPECT_EQ(version <= own ? std::string("read")
                             : "XmlInputArchive, archive version " + std::to_string(version) +
                                   " newer than the reader's " + std::to_string(own),
              outcome);
  }
}

// A class that checks its own version, as the program's records do.
struct Take {
  int length = 0;
  template <class Archive>
  void serialize(Archive& ar, unsigned int version) {
    // A version raised in the text must end in this message and not in the reader's general one.
    // Shot ignores its version, so the two classes together cover both ways of refusing a newer
    // one.
    if (version != 0) throw std::runtime_error("Take, its own version check");
    ar& make_nvp("length", length);
  }
};

// Pointers of every kind the program reads: plain tracked classes, a second pointer to the same
// object, and polymorphic ones through their base.
struct Scene {
  std::vector<int> numbers;
  // The pointers are plain and Scene never frees them: writtenScene points them at local objects,
  // while after a read they own heap objects that collect has to take over. Starting them as null
  // lets a read that fails halfway be collected too.
  Shot* shot = nullptr;
  Shot* sameShot = nullptr;
  Take* take = nullptr;
  exported::Node* camera = nullptr;
  exported::Node* light = nullptr;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& make_nvp("numbers", numbers);
    ar& make_nvp("shot", shot);
    ar& make_nvp("sameShot", sameShot);
    ar& make_nvp("take", take);
    ar& make_nvp("camera", camera);
    ar& make_nvp("light", light);
  }
};

// What a read made, whether it ended or failed (the library keeps no objects of a failed read).
struct Made {
  // A set, because shot and sameShot normally hold the same address and must be deleted once.
  std::set<const void*> shots;
  std::vector<std::unique_ptr<Take>> takes;
  std::vector<std::unique_ptr<exported::Node>> nodes;
};

// Takes over what a read allocated. Shots are deleted here, takes and nodes when made goes away,
// so the scene's pointers must not be used after either. Null pointers are harmless at each stage.
// It must not be called on a scene whose pointers lead to local objects.
void collect(Scene& scene, Made& made) {
  made.shots.insert(scene.shot);
  made.shots.insert(scene.sameShot);
  made.takes.emplace_back(scene.take);
  made.nodes.emplace_back(scene.camera);
  // A text can make light refer to the object already read as camera. Two unique_ptrs on that one
  // object would delete it twice.
  if (scene.light != scene.camera) made.nodes.emplace_back(scene.light);
  for (const void* shot : made.shots) delete static_cast<const Shot*>(shot);
  made.shots.clear();
}

// The ids the tests replace come from this order. Scene is class 0, the vector 1, Shot 2 and Take
// 3; the shot is object _0 and the take _1. sameShot becomes a reference to _0, because the
// archive recognises the address it has already written.
std::string writtenScene() {
  Shot shot;
  shot.frames = 25;
  Take take;
  take.length = 3;
  exported::CameraNode camera;
  camera.id = 1;
  exported::LightNode light;
  light.id = 2;
  Scene scene;
  scene.numbers = {4, 5, 6};
  scene.shot = &shot;
  scene.sameShot = &shot;
  scene.take = &take;
  scene.camera = &camera;
  scene.light = &light;
  std::ostringstream out;
  {
    boost::archive::xml_oarchive archive(out);
    archive << make_nvp("Scene", scene);
  }
  return out.str();
}

std::string writtenOnly() {
  exported::WrittenOnly node;
  const exported::WrittenOnly* pointer = &node;
  std::ostringstream out;
  {
    boost::archive::xml_oarchive archive(out);
    archive << make_nvp("Scene", pointer);
  }
  return out.str();
}

// The message of the read's failure, or "read" when it ended.
std::string readScene(const std::string& text) {
  Made made;
  Scene scene;
  std::string outcome = "read";
  try {
    std::istringstream in(text);
    XmlInputArchive archive(in);
    archive >> make_nvp("Scene", scene);
  } catch (const std::exception& e) {
    outcome = e.what();
  }
  // Runs after a failure as well as after success, and after the archive is gone, so that whatever
  // the scene holds by then is freed.
  collect(scene, made);
  return outcome;
}

TEST(XmlInputArchive, ReadsEveryKindOfPointer) {
  const std::string text = writtenScene();
  Scene scene;
  {
    std::istringstream in(text);
    XmlInputArchive archive(in);
    archive >> make_nvp("Scene", scene);
  }
  Made made;
  EXPECT_EQ((std::vector<int>{4, 5, 6}), scene.numbers);
  ASSERT_NE(nullptr, scene.shot);
  // Comparing addresses shows that the object reference led back to the first object and did not
  // create an equal copy.
  EXPECT_EQ(scene.shot, scene.sameShot);
  EXPECT_EQ(25, scene.shot->frames);
  EXPECT_EQ(3, scene.take->length);
  EXPECT_NE(nullptr, dynamic_cast<exported::CameraNode*>(scene.camera));
  EXPECT_NE(nullptr, dynamic_cast<exported::LightNode*>(scene.light));
  EXPECT_EQ(2, scene.light->id);
  collect(scene, made);
}

// What the text decides is checked against the archive's own sequence and the program's classes
// before the library uses it.
TEST(XmlInputArchive, ClassesObjectsAndVersionsAreChecked) {
  const std::string text = writtenScene();
  // A new class must carry the next free id, and a reference an id already given. At take the
  // class being read counts as known, hence 4 classes; at sameShot there are the three with ids 0
  // to 2. The ten-digit id has the value 5 and must be reported like it. The negative case uses -7
  // because -1 is the library's mark for a null pointer.
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"a new class out of sequence",
       replaced(text, "<take class_id=\"3\"", "<take class_id=\"5\""),
       "XmlInputArchive, class id 5 out of sequence (4 classes known)"},
      {"a ten-digit class id",
       replaced(text, "<take class_id=\"3\"", "<take class_id=\"0000000005\""),
       "XmlInputArchive, class id 5 out of sequence (4 classes known)"},
      {"a negative class id", replaced(text, "<take class_id=\"3\"", "<take class_id=\"-7\""),
       "XmlInputArchive, class id -7 out of sequence (4 classes known)"},
      {"a reference to a class not yet known",
       replaced(text, "<sameShot class_id_reference=\"2\"", "<sameShot class_id_reference=\"4\""),
       "XmlInputArchive, class id 4 out of sequence (3 classes known)"},
      {"a reference to a class of another kind",
       replaced(text, "<sameShot class_id_reference=\"2\"", "<sameShot class_id_reference=\"0\""),
       "XmlInputArchive, a Scene where a Shot is read"},
      {"an unknown class", replaced(text, "class_name=\"LightNode\"", "class_name=\"NoSuchNode\""),
       "XmlInputArchive, unknown class \"NoSuchNode\""},
      {"a class no reader of the program reads",
       replaced(text, "class_name=\"LightNode\"", "class_name=\"WrittenOnly\""),
       "XmlInputArchive, class \"WrittenOnly\" is not read here"},
      {"a class of another hierarchy",
       replaced(text, "class_name=\"LightNode\"", "class_name=\"StrangerKind\""),
       "XmlInputArchive, a StrangerKind where a Node is read"},
      {"a class introduced twice",
       replaced(text, "class_name=\"LightNode\"", "class_name=\"CameraNode\""),
       "XmlInputArchive, class \"CameraNode\" introduced twice"},
      {"an object out of sequence", replaced(text, "object_id=\"_1\"", "object_id=\"_9\""),
       "XmlInputArchive, object id _9 out of sequence (1 objects known)"},
      {"a reference to an object not yet read",
       replaced(text, "object_id_reference=\"_0\"", "object_id_reference=\"_5\""),
       "XmlInputArchive, object id _5 out of sequence (1 objects known)"},
      {"a reference to an object of another class",
       replaced(
           text, "<take class_id=\"3\" tracking_level=\"1\" version=\"0\" object_id=\"_1\">",
           "<take class_id=\"3\" tracking_level=\"1\" version=\"0\" object_id_reference=\"_0\">"),
       "XmlInputArchive, object _0 referred to as another class"},
      {"a newer version of a class that does not check it",
       replaced(text, "<shot class_id=\"2\" tracking_level=\"1\" version=\"0\"",
                "<shot class_id=\"2\" tracking_level=\"1\" version=\"1\""),
       "class version Shot"},
      {"a newer version of a class that checks it",
       replaced(text, "<take class_id=\"3\" tracking_level=\"1\" version=\"0\"",
                "<take class_id=\"3\" tracking_level=\"1\" version=\"1\""),
       "Take, its own version check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Guards against a replacement that leaves the text as it was, which would make the case test
    // nothing.
    ASSERT_NE(text, c.text);
    EXPECT_EQ(c.message, readScene(c.text)) << c.text;
  }
  EXPECT_EQ("read", readScene(text));
  // Shows that WrittenOnly can be written through a pointer, so its refusal above concerns reading
  // alone.
  EXPECT_NE(std::string::npos, writtenOnly().find("<Node ")) << "the written-only class is written";
}

// A count is checked against the characters left before anything is reserved for it, whatever
// the tag it stands under.
TEST(XmlInputArchive, CountsAreCheckedAgainstTheInputLeft) {
  const std::string text = writtenScene();
  // The three variants hold the same number under different tags. Start tags are not compared by
  // name, so the reader must check the value wherever it takes one as a count. The last variant
  // even pairs an n start tag with a count end tag.
  for (const std::string& count :
       {std::string("<count>100000000</count>"), std::string("<n>100000000</n>"),
        std::string("<n>100000000</count>")}) {
    SCOPED_TRACE(count);
    const std::string changed = replaced(text, "<count>3</count>", count);
    const std::string message = readScene(changed);
    EXPECT_EQ(0u, message.find("XmlInputArchive, collection count 100000000 larger than the "))
        << message;
  }
}

TEST(XmlInputArchive, LoadersCheckTheirOwnCountsAgainstTheInputLeft) {
  const std::string text = written(sample());
  std::istringstream in(text);
  XmlInputArchive archive(in);
  // The header is consumed when the constructor returns, up to but not including the line break
  // before Project.
  const std::uintmax_t left = archive.remainingCharacters();
  EXPECT_EQ(text.size() - text.find("\n<Project"), left) << "all but the header is left";
  // Base64 bytes: 4 characters for every 3 bytes.
  archive.checkCount(left / 4 * 3, 4, 3, "byte count");
  try {
    // The division comes first, so the limit is in whole groups of four characters. With 401
    // characters left, 401 / 4 * 3 is 300 bytes, which need 400 characters and fit; 303 bytes
    // would need 404 and must be refused.
    archive.checkCount(left / 4 * 3 + 3, 4, 3, "byte count");
    ADD_FAILURE() << "nothing thrown";
  } catch (const ArchiveError& e) {
    EXPECT_EQ("XmlInputArchive, byte count " + std::to_string(left / 4 * 3 + 3) +
                  " larger than the " + std::to_string(left) + " characters left could hold",
              e.what());
    EXPECT_EQ(boost::archive::archive_exception::input_stream_error, e.code);
  }
  // Extreme arguments: in the second call a plain product of count and characters would overflow
  // and could wrap to a small number that seems to fit. A count of zero needs no characters and is
  // accepted at whatever cost per item.
  EXPECT_THROW(archive.checkCount(UINTMAX_MAX, 1, 1, "count"), ArchiveError);
  EXPECT_THROW(archive.checkCount(UINTMAX_MAX / 2, UINTMAX_MAX, 1, "count"), ArchiveError);
  archive.checkCount(0, UINTMAX_MAX, 1, "count");
  Project project;
  // The object still reads after the refused counts, so the checks neither consume input nor leave
  // the archive in a failed state.
  archive >> make_nvp("Project", project);
}

// A closing tag is compared with the element's name by length as well: a longer one is another
// name (the library's own comparison read past the name for as long as the tag was).
TEST(XmlInputArchive, OverlongClosingTagsAreMismatches) {
  const std::string text = written(sample());
  // Covers a name with one character too many, one that shares only its first letter, one that
  // starts with the whole name, and one that is a proper prefix of it. Comparing over the shorter
  // of the two lengths would accept three of them.
  for (const std::string& tag : {std::string("framesX"), std::string(100000, 'f'),
                                 "frames" + std::string(100000, 's'), std::string("frame")}) {
    SCOPED_TRACE(tag.size());
    std::istringstream in(replaced(text, "</frames>", "</" + tag + ">"));
    XmlInputArchive archive(in);
    Project project;
    EXPECT_THROW(archive >> make_nvp("Project", project), boost::archive::xml_archive_exception);
  }
}

// Cut anywhere after its last closing element, the file still reads, and the archive's end does
// not end the program.
TEST(XmlInputArchive, FilesCutAfterTheirLastElementRead) {
  const std::string text = written(sample());
  for (std::size_t length = text.find("</Project>") + 10; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    std::istringstream in(text.substr(0, length));
    Project project;
    {
      // The inner block destroys the archive while the end of the text may be missing, so a
      // destructor that let an exception out would end the test program here.
      XmlInputArchive archive(in);
      archive >> make_nvp("Project", project);
    }
    EXPECT_EQ(250, project.shot.frames);
  }
}

// A reader that must know the text is whole reads the closing root tag itself: a text cut
// anywhere before its end, or with a damaged closing tag, is then an error it can report.
TEST(XmlInputArchive, TheClosingRootTagIsReadOnRequest) {
  const std::string text = written(sample());
  const std::size_t close = text.find("</boost_serialization>");
  ASSERT_NE(std::string::npos, close);
  for (std::size_t length = text.find("</Project>") + 10; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    std::istringstream in(text.substr(0, length));
    XmlInputArchive archive(in);
    Project project;
    archive >> make_nvp("Project", project);
    // The closing tag has 22 characters. If it starts at position 500, lengths up to 521 cut into
    // it and must be reported, while 522 and above hold it whole. The line break after it is not
    // required.
    if (length == text.size() || length > close + std::string("</boost_serialization>").size() - 1) {
      EXPECT_NO_THROW(archive.readClosingTag());
    } else {
      try {
        archive.readClosingTag();
        ADD_FAILURE() << "nothing thrown";
      } catch (const ArchiveError& e) {
        EXPECT_EQ(boost::archive::archive_exception::input_stream_error, e.code);
        EXPECT_STRNE("", e.what());
      }
    }
  }
  // Without its slash the tag is a start tag. The object before it reads normally, and only the
  // explicit request for the closing tag finds the damage.
  std::istringstream damaged(replaced(text, "</boost_serialization>", "<boost_serialization>"));
  XmlInputArchive archive(damaged);
  Project project;
  archive >> make_nvp("Project", project);
  EXPECT_THROW(archive.readClosingTag(), ArchiveError);
}

// Nested items are read by recursion, so depth is bounded; a chain far deeper than any real tree
// is refused at that bound.
struct Link {
  // Registers each Link in existence. A refused read leaves no usable chain pointer, so this set
  // is how the test finds the objects to free.
  static std::set<Link*>& live() {
    static std::set<Link*> links;
    return links;
  }
  Link() { live().insert(this); }
  // Leaves next alone. Deleting the rest of the chain from here would recurse once per link and
  // would also free objects that the test's loop takes from the set.
  ~Link() { live().erase(this); }
  Link* next = nullptr;
  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar& make_nvp("next", next);
  }
};

TEST(XmlInputArchive, NestingIsBounded) {
  const std::string header = headerOnly(written(sample()));
  // A chain of n links has n + 1 open elements at its deepest: Chain, n - 1 next elements and the
  // null pointer that ends it. So 1023 links reach exactly 1024 and read, while 1024 links reach
  // 1025 and are refused.
  const struct {
    int links;
    bool reads;
  } cases[] = {{1000, true}, {1023, true}, {1024, false}, {100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.links);
    // The first link introduces the class with id 0. The links after it refer to that class and
    // number their objects from _1 upwards, as the reader's sequence checks demand.
    std::string text =
        header + "<Chain class_id=\"0\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">";
    for (int i = 1; i < c.links; ++i)
      text += "<next class_id_reference=\"0\" object_id=\"_" + std::to_string(i) + "\">";
    // Class id -1 stands for a null pointer, so this element ends the chain without creating
    // another Link.
    text += "<next class_id=\"-1\"></next>";
    for (int i = 1; i < c.links; ++i) text += "</next>";
    text += "</Chain>\n</boost_serialization>\n";
    Link* chain = nullptr;
    try {
      std::istringstream in(text);
      XmlInputArchive archive(in);
      archive >> make_nvp("Chain", chain);
      EXPECT_TRUE(c.reads);
    } catch (const ArchiveError& e) {
      EXPECT_FALSE(c.reads);
      EXPECT_EQ("XmlInputArchive, elements nested deeper than 1024", std::string(e.what()));
    }
    if (c.reads) {
      // One object per link, so neither the null end nor the references made extra ones. The loop
      // below ends because each deletion removes the link from the set it is taken from.
      EXPECT_EQ(static_cast<std::size_t>(c.links), Link::live().size());
    }
    while (!Link::live().empty()) delete *Link::live().begin();
  }
}

// A stream buffer that cannot seek.
class Unseekable : public std::streambuf {
 public:
  explicit Unseekable(std::string text) : mText(std::move(text)) {
    // Points the read area at the member and not at the parameter, which has been moved from and
    // is about to go away. With seeking not overridden, std::streambuf's defaults report failure.
    setg(mText.data(), mText.data(), mText.data() + mText.size());
  }

 private:
  std::string mText;
};

TEST(XmlInputArchive, AStreamThatCannotTellItsLengthIsRefused) {
  // Declared before the stream that uses it, so that it is destroyed after it.
  Unseekable buffer(written(sample()));
  std::istream in(&buffer);
  try {
    XmlInputArchive archive(in);
    ADD_FAILURE() << "nothing thrown";
  } catch (const ArchiveError& e) {
    EXPECT_STREQ("XmlInputArchive, the input stream cannot tell its length", e.what());
  }
}

}  // namespace
}  // namespace marquelle::core::archive
