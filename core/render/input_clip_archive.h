#pragma once

// The archived forms of a render input, written only (no program reads them back): the input
// clip (class version 1: "mInputFrameIndices", "Movie" — the name the clip's movie opens from —,
// "mCameraMove", "mActionRegions"), its camera move (class version 1: "mFrames", in the archive
// library's collection form) and each frame of it (class version 1: "mRotation", "mFocalLength"
// and "mRollingShutter", the archive library's form of a scoped pointer, empty for a frame
// without a rolling-shutter model). A frame's derived values are not stored.
//
// Include it only where the forms are instantiated (the clipboard's records), so that the
// archive library's template code stays in few translation units. Non-intrusive, so that the
// render library itself stays free of the archive library.

#include <string>
#include <vector>

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/version.hpp>

#include "core/analyser/geometry_archive.h"
#include "core/analyser/region_archive.h"
#include "core/analyser/rolling_shutter_rotation.h"
#include "core/render/camera_move.h"
#include "core/render/frame.h"
#include "core/render/input_clip.h"
#include "core/sequence/sequence_archive.h"

namespace marquelle::core::render::archive {

// A frame's rolling-shutter model, written through a pointer in the model's own form. The pointer
// is to this stand-in, not to the model: a pointer to a RollingShutterRotation written anywhere in
// the program would make the archive library track every model written by value (the analysis
// results' own), which would change the project file.
struct RollingShutterModel {
  const analyser::RollingShutterRotation* mModel = nullptr;

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int version) {
    const_cast<analyser::RollingShutterRotation*>(mModel)->serialize(archive, version);
  }
};

// The scoped pointer's form: one element "scoped_ptr" holding the pointer.
struct RollingShutterMember {
  const RollingShutterModel* mModel = nullptr;

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int /*version*/) {
    const RollingShutterModel* scoped_ptr = mModel;
    archive << BOOST_SERIALIZATION_NVP(scoped_ptr);
  }
};

// One frame of a camera move, in the frame's form.
struct FrameRecord {
  const Frame* mFrame = nullptr;
  const RollingShutterModel* mModel = nullptr;

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int /*version*/) {
    archive << boost::serialization::make_nvp("mRotation", mFrame->mRotation);
    archive << boost::serialization::make_nvp("mFocalLength", mFrame->mFocalLength);
    const RollingShutterMember mRollingShutter{mModel};
    archive << BOOST_SERIALIZATION_NVP(mRollingShutter);
  }
};

}  // namespace marquelle::core::render::archive

BOOST_CLASS_VERSION(marquelle::core::render::archive::RollingShutterModel, 1)
BOOST_CLASS_VERSION(marquelle::core::render::archive::FrameRecord, 1)

namespace marquelle::core::render::archive {

// A move's frames as the archive library writes a std::vector of frames ("count",
// "item_version", one "item" per frame). It owns the stand-ins of the frames' models for the
// whole write, so that no two of them share an address the archive has seen (it tracks what it
// writes through pointers by address); an archive holds one camera move.
struct FrameList {
  const std::vector<Frame>* mFrames = nullptr;

  template <typename Archive>
  void serialize(Archive& archive, const unsigned int /*version*/) {
    std::vector<RollingShutterModel> models;
    models.reserve(mFrames->size());
    for (const Frame& frame : *mFrames) models.push_back({frame.getRollingShutter()});
    const boost::serialization::collection_size_type count(mFrames->size());
    archive << BOOST_SERIALIZATION_NVP(count);
    const boost::serialization::item_version_type item_version(
        boost::serialization::version<FrameRecord>::value);
    archive << BOOST_SERIALIZATION_NVP(item_version);
    for (std::size_t i = 0; i < mFrames->size(); ++i) {
      const FrameRecord item{&(*mFrames)[i], models[i].mModel != nullptr ? &models[i] : nullptr};
      archive << BOOST_SERIALIZATION_NVP(item);
    }
  }
};

}  // namespace marquelle::core::render::archive

BOOST_CLASS_VERSION(marquelle::core::render::CameraMove<marquelle::core::render::Frame>, 1)
BOOST_CLASS_VERSION(marquelle::core::render::InputClip, 1)

namespace boost::serialization {

template <typename Archive>
void serialize(Archive& archive,
               marquelle::core::render::CameraMove<marquelle::core::render::Frame>& move,
               const unsigned int /*version*/) {
  static_assert(Archive::is_saving::value, "render inputs are only written");
  const marquelle::core::render::archive::FrameList mFrames{&move.mFrames};
  archive << BOOST_SERIALIZATION_NVP(mFrames);
}

template <typename Archive>
void save(Archive& archive, const marquelle::core::render::InputClip& clip,
          const unsigned int /*version*/) {
  archive << make_nvp("mInputFrameIndices", clip.getInputFrameIndices());
  const std::string Movie = clip.getMovie().getFileName();
  archive << BOOST_SERIALIZATION_NVP(Movie);
  archive << make_nvp("mCameraMove", clip.getCameraMove());
  archive << make_nvp("mActionRegions", clip.getActionRegions());
}

template <typename Archive>
void serialize(Archive& archive, marquelle::core::render::InputClip& clip,
               const unsigned int version) {
  static_assert(Archive::is_saving::value, "render inputs are only written");
  split_free(archive, clip, version);
}

}  // namespace boost::serialization
