// The archive library's instantiations for the node kinds and shapes of app/models. Each form
// refuses a class version it does not know with "incorrect serialization class version <class>"
// (the control frame and the project read versions 0 to 2; the reader refuses newer ones with the
// library's message). A node checks its version after its base part,
// whose read puts the node in the read's LoadScope, so that a refused node is destroyed with the
// read's other nodes.

#include "app/models/persistence/archived_forms.h"

#include <string>
#include <vector>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/node.h"
#include "app/framework/node_serialization.h"
#include "app/models/base_movie_child_node.h"
#include "app/models/base_movie_node.h"
#include "app/models/control_frame_node.h"
#include "app/models/polygon_subject.h"
#include "app/models/project.h"
#include "app/models/rectangle_subject.h"
#include "app/models/shape_subject.h"
#include "app/models/stream_node.h"
#include "app/models/streams_node.h"
#include "core/analyser/geometry_archive.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/utils/path_grammar.h"
#include "core/utils/pathname.h"

namespace marquelle::app::models::persistence {

namespace {

// The shape whose read is under way. The archive library neither destroys nor frees an object
// whose load threw once it was constructed, so the shape list destroys it.
thread_local ShapeSubject* tShapeInReading = nullptr;

}  // namespace

// A control frame's shapes in the form the archive library gives a std::vector of shape pointers
// ("count", "item_version", then each "item"), read one shape at a time into the frame's
// ownership: a vector read whole would leak the shapes read before a damaged one, and own a shape
// twice that the file lists twice.
struct ShapeList {
  ControlFrameNode* frame;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    std::vector<ShapeSubject*> shapes;
    frame->getShapePointers(shapes);
    const boost::serialization::collection_size_type count(shapes.size());
    const boost::serialization::item_version_type item_version(0);
    archive << BOOST_SERIALIZATION_NVP(count);
    archive << BOOST_SERIALIZATION_NVP(item_version);
    for (ShapeSubject* shape : shapes) archive << boost::serialization::make_nvp("item", shape);
  }

  template <class Archive>
  void load(Archive& archive, unsigned int /*version*/) {
    boost::serialization::collection_size_type count;
    archive >> BOOST_SERIALIZATION_NVP(count);
    boost::serialization::item_version_type item_version(0);
    if (boost::archive::library_version_type(3) < archive.get_library_version())
      archive >> BOOST_SERIALIZATION_NVP(item_version);
    for (std::size_t i = 0; i < count; ++i) {
      ShapeSubject* shape = nullptr;
      tShapeInReading = nullptr;
      try {
        archive >> boost::serialization::make_nvp("item", shape);
      } catch (...) {
        delete tShapeInReading;
        tShapeInReading = nullptr;
        throw;
      }
      tShapeInReading = nullptr;
      frame->adoptReadShape(shape);
    }
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

}  // namespace marquelle::app::models::persistence

// As a std::vector is written: with its class information, never tracked.
BOOST_CLASS_TRACKING(marquelle::app::models::persistence::ShapeList,
                     boost::serialization::track_never)
BOOST_CLASS_VERSION(marquelle::app::models::persistence::ShapeList, 0)

BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::Project, "Project")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::StreamsNode, "Streams")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::StreamNode, "Stream")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::ControlFrameNode, "ControlFrame")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::PolygonSubject, "Polygon")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::RectangleSubject, "Rectangle")

namespace marquelle::app::models {

using boost::serialization::base_object;
using boost::serialization::make_nvp;
using core::exception::throwUnless;

template <class Archive>
void BaseMovieNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("Node", base_object<framework::Node>(*this));
  throwUnless(version == 1, "incorrect serialization class version BaseMovieNode");
}

template <class Archive>
void BaseMovieChildNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version BaseMovieChildNode");
}

template <class Archive>
void Project::save(Archive& archive, unsigned int /*version*/) const {
  // Relative names are made against the project file's folder, which exists whether or not the
  // file does yet; a base that cannot be set must not leave another project's in place.
  const std::string base =
      mUseRelativePaths ? core::utils::parentDirectory(framework::absoluteFilename(mFilename)) : "";
  throwUnless(core::utils::Pathname::setSerializationBase(base),
              "Project, the project file's folder cannot be the base of its path names");
  archive << make_nvp("Project", base_object<framework::Node>(*this));
  archive << BOOST_SERIALIZATION_NVP(mUseRelativePaths);
}

template <class Archive>
void Project::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones); before version 2
  // path names were absolute.
  archive >> make_nvp("Project", base_object<framework::Node>(*this));
  mUseRelativePaths = false;
  if (version == 2) archive >> BOOST_SERIALIZATION_NVP(mUseRelativePaths);
}

template <class Archive>
void StreamsNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version StreamsNode");
  archive& BOOST_SERIALIZATION_NVP(mStreamType);
}

template <class Archive>
void StreamNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version StreamNode");
  archive& BOOST_SERIALIZATION_NVP(mInterpolationMethod);
}

template <class Archive>
void ControlFrameNode::save(Archive& archive, unsigned int /*version*/) const {
  archive << make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  const persistence::ShapeList shapes{const_cast<ControlFrameNode*>(this)};
  archive << BOOST_SERIALIZATION_NVP(shapes);
  archive << BOOST_SERIALIZATION_NVP(mFrame);
  archive << BOOST_SERIALIZATION_NVP(mWidth);
  archive << BOOST_SERIALIZATION_NVP(mHeight);
}

template <class Archive>
void ControlFrameNode::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones); before version 2
  // the frame size was not stored, and the link restoration takes the clip's.
  archive >> make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  persistence::ShapeList shapes{this};
  archive >> BOOST_SERIALIZATION_NVP(shapes);
  archive >> BOOST_SERIALIZATION_NVP(mFrame);
  if (version > 1) {
    archive >> BOOST_SERIALIZATION_NVP(mWidth);
    archive >> BOOST_SERIALIZATION_NVP(mHeight);
  }
  connectShapes();
}

template <class Archive>
void ShapeSubject::serialize(Archive& archive, unsigned int version) {
  throwUnless(version == 1, "incorrect serialization class version ShapeSubject");
  archive& BOOST_SERIALIZATION_NVP(mEditCmd);
  if (Archive::is_loading::value && mEditCmd) createCommands();
}

template <class Archive>
void PolygonSubject::serialize(Archive& archive, unsigned int version) {
  if (Archive::is_loading::value) persistence::tShapeInReading = this;
  throwUnless(version == 1, "incorrect serialization class version PolygonSubject");
  archive& make_nvp("ShapeSubject", base_object<ShapeSubject>(*this));
  archive& BOOST_SERIALIZATION_NVP(mPolygon);
}

template <class Archive>
void RectangleSubject::serialize(Archive& archive, unsigned int version) {
  if (Archive::is_loading::value) persistence::tShapeInReading = this;
  throwUnless(version == 1, "incorrect serialization class version RectangleSubject");
  archive& make_nvp("ShapeSubject", base_object<ShapeSubject>(*this));
  archive& BOOST_SERIALIZATION_NVP(mRect);
}

namespace persistence {

void registerArchivedForms() {
  // Naming this function links this file, whose static initialisation registered the keys.
}

}  // namespace persistence

}  // namespace marquelle::app::models

BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::Project)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::StreamsNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::StreamNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::ControlFrameNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::PolygonSubject)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::RectangleSubject)
