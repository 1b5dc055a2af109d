/*
 * Carries a test clip node and a test video clip through Boost archives, builds a project tree to
 * store, and turns a tree into text so that a tree read back can be compared with the one written.
 * The node's save and load are a pair that must keep the same elements in the same order. The
 * description walks the tree from parent to child and adds the fields of the node kinds it
 * recognises.
 */
#include "testing/archived_clip_node.h"

#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/void_cast.hpp>

#include <filesystem>
#include <sstream>
#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/persistence/archived_forms.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/utils/pathname_archive.h"

// The key is the name an archive stores for the class behind a base pointer, so files already
// written stop reading if it changes, while the C++ class can be renamed freely.
BOOST_CLASS_EXPORT_KEY2(marquelle::testing::ArchivedClipNode, "TestClip")
BOOST_CLASS_EXPORT_KEY2(marquelle::testing::ArchivedVideoClip, "TestVideoClip")

namespace marquelle::testing {

using boost::serialization::make_nvp;

ArchivedClipNode::ArchivedClipNode() : BaseMovieNode("Test Clip", "Test Clip") {}

ArchivedClipNode::ArchivedClipNode(int frameCount, int width, int height,
                                   const std::string& source)
    : BaseMovieNode("Test Clip", "Test Clip"),
      mFrameCount(frameCount),
      mClip(frameCount, width, height),
      mSource(source) {}

ArchivedClipNode::~ArchivedClipNode() = default;

template <class Archive>
void ArchivedClipNode::save(Archive& archive, unsigned int /*version*/) const {
  // Thrown before any field of this node is written, while the output may already hold what was
  // archived ahead of it.
  if (mRefuseWriting) throw core::exception::Exception("ArchivedClipNode, refused to be written");
  archive << make_nvp("BaseMovieNode", boost::serialization::base_object<BaseMovieNode>(*this));
  // The size is held by the clip alone. The casts are needed because mClip is const inside this
  // const method.
  int width = const_cast<ScriptedClip&>(mClip).getFrameWidth();
  int height = const_cast<ScriptedClip&>(mClip).getFrameHeight();
  archive << BOOST_SERIALIZATION_NVP(mFrameCount);
  archive << make_nvp("mWidth", width);
  archive << make_nvp("mHeight", height);
  archive << BOOST_SERIALIZATION_NVP(mSource);
}

template <class Archive>
void ArchivedClipNode::load(Archive& archive, unsigned int version) {
  // The XML archive is read in sequence, so these reads follow the order and names used in save.
  archive >> make_nvp("BaseMovieNode", boost::serialization::base_object<BaseMovieNode>(*this));
  core::exception::throwUnless(version == 1,
                               "incorrect serialization class version ArchivedClipNode");
  int width = 0;
  int height = 0;
  archive >> BOOST_SERIALIZATION_NVP(mFrameCount);
  archive >> make_nvp("mWidth", width);
  archive >> make_nvp("mHeight", height);
  archive >> BOOST_SERIALIZATION_NVP(mSource);
  // Checked before the count reaches the clip: 0 and 1000000 pass, -1 and 1000001 throw.
  core::exception::throwUnless(mFrameCount >= 0 && mFrameCount <= 1000000,
                               "ArchivedClipNode, invalid frame count in archive");
  // The clip itself is not archived; it is set up again from the three numbers just read.
  mClip.setSource(mFrameCount, 0);
  mClip.setFrameSize(width, height);
}

template <class Archive>
void ArchivedVideoClip::serialize(Archive& archive, unsigned int version) {
  // Archiving a base_object would register this relation, but only the label is archived here.
  // Without the registration, Boost could not convert between this class and a VideoClipModel
  // pointer when archiving through one.
  boost::serialization::void_cast_register<ArchivedVideoClip, app::models::VideoClipModel>();
  // The same template runs for writing and reading, so the clip is reported only when loading, and
  // before its label is read.
  if (Archive::is_loading::value) app::models::persistence::noteClipRead(*this);
  core::exception::throwUnless(version == 1,
                               "incorrect serialization class version ArchivedVideoClip");
  archive& BOOST_SERIALIZATION_NVP(mLabel);
}

std::shared_ptr<marquelle::app::models::Project> makeStreamProject(int streams, int controlFrames,
                                                        const std::string& source) {
  using namespace marquelle::app::models;
  auto project = std::make_shared<Project>();
  // With no control frames asked for, the clip still gets one frame.
  auto clip = std::make_shared<ArchivedClipNode>(std::max(controlFrames, 1), 640, 480, source);
  project->addChild(clip);
  auto group = std::make_shared<StreamsNode>(StreamsNode::Action);
  clip->addChild(group);
  for (int s = 0; s < streams; ++s) {
    // Streams 0, 2, 4 are linear and 1, 3, 5 use splines, so two streams are enough to store both
    // methods.
    auto stream = std::make_shared<StreamNode>(s % 2 == 0 ? StreamNode::Linear
                                                          : StreamNode::CubicSplines);
    stream->setName(QString("stream %1").arg(s));
    group->addChild(stream);
    for (int f = 0; f < controlFrames; ++f) {
      auto frame = std::make_shared<ControlFrameNode>(f);
      // f % 50 keeps the third number between 10 and 59. For s = 1 and f = 52 the rectangle is
      // made from 1, 52, 12, 20 and the polygon has the corners (1, 52), (31, 53) and (16, 93).
      frame->addShape(RectangleSubject(core::geometry::Rectangle<int>(s, f, 10 + f % 50, 20)));
      frame->addShape(PolygonSubject(std::vector<core::geometry::Point2<int>>{
          {s, f}, {s + 30, f + 1}, {s + 15, f + 40 + s % 7}}));
      stream->addChild(frame);
    }
  }
  return project;
}

namespace {

void describe(const marquelle::app::framework::BaseNode& node, int depth, std::ostringstream& out) {
  using namespace marquelle::app::models;
  // typeid looks at the object's actual class, so a node restored as another class gives a
  // different line even when its names agree. Each level is indented by two spaces, which makes a
  // change of nesting visible too.
  out << std::string(2 * depth, ' ') << boost::core::demangle(typeid(node).name()) << " "
      << node.typeName().toStdString() << "|" << node.getPlainName().toStdString() << "|"
      << node.name().toStdString() << "|" << node.isTreatedAsRoot();
  if (const auto* project = dynamic_cast<const Project*>(&node))
    out << " relative " << project->getUseRelativePaths();
  if (const auto* clip = dynamic_cast<const ArchivedClipNode*>(&node)) {
    // clip() is not const; the cast is used only to ask for the frame size.
    auto& scripted = const_cast<ArchivedClipNode*>(clip)->clip();
    out << " frames " << clip->frameCount() << " " << scripted.getFrameWidth() << "x"
        << scripted.getFrameHeight() << " source "
        << std::filesystem::path(clip->source().string()).lexically_normal().generic_string();
  }
  if (const auto* group = dynamic_cast<const StreamsNode*>(&node))
    out << " type " << group->getStreamType();
  if (const auto* stream = dynamic_cast<const StreamNode*>(&node))
    out << " interpolation " << stream->getInterpolationMethod();
  if (const auto* frame = dynamic_cast<const ControlFrameNode*>(&node)) {
    out << " frame " << frame->getFrameIndex() << " " << frame->getWidth() << "x"
        << frame->getHeight();
    // Shapes are printed in their stored order, each with its class and vertices, so a swapped
    // pair also shows as a difference.
    for (int i = 0; i < frame->getShapeCount(); ++i) {
      const ShapeSubject& shape = frame->shapeAt(i);
      out << " [" << boost::core::demangle(typeid(shape).name());
      for (int v = 0; v < shape.getVertexCount(); ++v) out << " " << shape.getVertex(v);
      out << "]";
    }
  }
  out << "\n";
  for (int i = 0; i < node.childCount(); ++i) {
    // A child whose parent link is wrong adds a line of its own, so the text differs from that of
    // a correctly linked tree.
    if (node.child(i)->parent() != &node) out << "wrong parent\n";
    describe(*node.child(i), depth + 1, out);
  }
}

}  // namespace

std::string describeArchivedTree(const marquelle::app::framework::BaseNode& node) {
  std::ostringstream out;
  describe(node, 0, out);
  return out.str();
}

}  // namespace marquelle::testing

// These stand after the serialization templates they instantiate, for the archive types whose
// headers are included above, and outside the namespace because the macros specialise Boost's own
// templates.
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::testing::ArchivedClipNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::testing::ArchivedVideoClip)
