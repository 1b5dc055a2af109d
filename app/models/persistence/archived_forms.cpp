// The archive library's instantiations for the node kinds and shapes of app/models. Each form
// refuses a class version it does not know with "incorrect serialization class version <class>"
// (the project reads versions 1 and 2; a shape notes its refusal, shape_subject.h). A node
// checks its version after its base part, whose read puts the node in the read's LoadScope, so
// that a refused node is destroyed with the read's other nodes.

#include "app/models/persistence/archived_forms.h"

#include <string>
#include <vector>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>

#include "app/framework/node.h"
#include "app/models/base_movie_child_node.h"
#include "app/models/base_movie_node.h"
#include "app/models/polygon_subject.h"
#include "app/models/project.h"
#include "app/models/rectangle_subject.h"
#include "app/models/shape_subject.h"
#include "core/analyser/geometry_archive.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/utils/path_grammar.h"
#include "core/utils/pathname.h"

BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::Project, "Project")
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
  const std::string base = mUseRelativePaths ? core::utils::parentDirectory(mFilename) : "";
  throwUnless(core::utils::Pathname::setSerializationBase(base),
              "Project, the project file's folder cannot be the base of its path names");
  archive << make_nvp("Project", base_object<framework::Node>(*this));
  archive << BOOST_SERIALIZATION_NVP(mUseRelativePaths);
}

template <class Archive>
void Project::load(Archive& archive, unsigned int version) {
  archive >> make_nvp("Project", base_object<framework::Node>(*this));
  throwUnless(version == 1 || version == 2, "incorrect serialization class version Project");
  mUseRelativePaths = false;
  if (version == 2) archive >> BOOST_SERIALIZATION_NVP(mUseRelativePaths);
}

template <class Archive>
void ShapeSubject::serialize(Archive& archive, unsigned int version) {
  if (version != 1) refuseRead("incorrect serialization class version ShapeSubject");
  archive& BOOST_SERIALIZATION_NVP(mEditCmd);
  if (Archive::is_loading::value && mEditCmd) createCommands();
}

template <class Archive>
void PolygonSubject::serialize(Archive& archive, unsigned int version) {
  if (version != 1) refuseRead("incorrect serialization class version PolygonSubject");
  archive& make_nvp("ShapeSubject", base_object<ShapeSubject>(*this));
  archive& BOOST_SERIALIZATION_NVP(mPolygon);
}

template <class Archive>
void RectangleSubject::serialize(Archive& archive, unsigned int version) {
  if (version != 1) refuseRead("incorrect serialization class version RectangleSubject");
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
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::PolygonSubject)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::RectangleSubject)
