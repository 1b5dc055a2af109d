#pragma once

// The archived forms of the output clips' records: their properties (the location of the images
// and the render settings) and their last render report. Non-intrusive (every member is
// public); include this only where the forms are instantiated (archived_forms.cpp and the tests
// of the forms), so that the archive library's template code stays in few translation units.
//
//   OutputClipProperties             version 2: "mFilename" (a path name), "mImageFileSpec";
//                                    version 1 stored the name as a plain text, taken as it
//                                    stands; version 0 reads as version 2.
//   BackgroundClipProperties,        version 2: "OutputClipProperties", "mToolset"; versions 0
//   OutputClipNodeProperties         and 1 also stored "mRenderFromUi" after them, read and
//                                    dropped (never written).
//   ForegroundClipProperties         version 1: "OutputClipProperties", "mToolset".
//   RenderProgress                   version 1: "mFrameIndex", "mFrameIsComplete", "mScanline",
//                                    "mState", "mError" (the image and the skip mark are not
//                                    stored).

#include <string>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/output/output_clip_properties.h"
#include "app/models/output/render_progress.h"
#include "app/models/persistence/archived_forms.h"
#include "core/exception/exception.h"
#include "core/utils/pathname_archive.h"

BOOST_CLASS_VERSION(marquelle::app::models::OutputClipProperties, 2)
BOOST_CLASS_VERSION(marquelle::app::models::BackgroundClipProperties, 2)
BOOST_CLASS_VERSION(marquelle::app::models::OutputClipNodeProperties, 2)
BOOST_CLASS_VERSION(marquelle::app::models::ForegroundClipProperties, 1)
BOOST_CLASS_VERSION(marquelle::app::models::RenderProgress, 1)

namespace marquelle::app::models::persistence {

// The background kinds' common form.
template <class Archive>
void saveBackgroundProperties(Archive& archive, const BackgroundToolsetProperties& properties) {
  archive << boost::serialization::make_nvp(
      "OutputClipProperties", boost::serialization::base_object<OutputClipProperties>(properties));
  archive << boost::serialization::make_nvp("mToolset", properties.mToolset);
}

template <class Archive>
void loadBackgroundProperties(Archive& archive, BackgroundToolsetProperties& properties,
                              unsigned int version) {
  archive >> boost::serialization::make_nvp(
      "OutputClipProperties", boost::serialization::base_object<OutputClipProperties>(properties));
  archive >> boost::serialization::make_nvp("mToolset", properties.mToolset);
  if (version <= 1) {
    bool mRenderFromUi = false;
    archive >> BOOST_SERIALIZATION_NVP(mRenderFromUi);
  }
}

}  // namespace marquelle::app::models::persistence

namespace boost::serialization {

template <class Archive>
void save(Archive& archive, const marquelle::app::models::OutputClipProperties& properties,
          const unsigned int /*version*/) {
  archive << make_nvp("mFilename", properties.mFilename);
  archive << make_nvp("mImageFileSpec", properties.mImageFileSpec);
}

template <class Archive>
void load(Archive& archive, marquelle::app::models::OutputClipProperties& properties,
          const unsigned int version) {
  if (version == 1) {
    std::string mFilename;
    archive >> BOOST_SERIALIZATION_NVP(mFilename);
    properties.mFilename = marquelle::core::utils::Pathname(mFilename);
  } else {
    archive >> make_nvp("mFilename", properties.mFilename);
  }
  archive >> make_nvp("mImageFileSpec", properties.mImageFileSpec);
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::OutputClipProperties& properties,
               const unsigned int version) {
  split_free(archive, properties, version);
}

template <class Archive>
void save(Archive& archive, const marquelle::app::models::BackgroundClipProperties& properties,
          const unsigned int /*version*/) {
  marquelle::app::models::persistence::saveBackgroundProperties(archive, properties);
}

template <class Archive>
void load(Archive& archive, marquelle::app::models::BackgroundClipProperties& properties,
          const unsigned int version) {
  marquelle::app::models::persistence::loadBackgroundProperties(archive, properties, version);
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::BackgroundClipProperties& properties,
               const unsigned int version) {
  split_free(archive, properties, version);
}

template <class Archive>
void save(Archive& archive, const marquelle::app::models::OutputClipNodeProperties& properties,
          const unsigned int /*version*/) {
  marquelle::app::models::persistence::saveBackgroundProperties(archive, properties);
}

template <class Archive>
void load(Archive& archive, marquelle::app::models::OutputClipNodeProperties& properties,
          const unsigned int version) {
  marquelle::app::models::persistence::loadBackgroundProperties(archive, properties, version);
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::OutputClipNodeProperties& properties,
               const unsigned int version) {
  split_free(archive, properties, version);
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::ForegroundClipProperties& properties,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version ForegroundClipNode::Properties");
  archive& make_nvp("OutputClipProperties",
                    base_object<marquelle::app::models::OutputClipProperties>(properties));
  archive& make_nvp("mToolset", properties.mToolset);
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::RenderProgress& progress,
               const unsigned int version) {
  if constexpr (Archive::is_loading::value)
    marquelle::app::models::persistence::noteProgressRead(progress);
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version RenderProgress");
  archive& make_nvp("mFrameIndex", progress.mFrameIndex);
  archive& make_nvp("mFrameIsComplete", progress.mFrameIsComplete);
  archive& make_nvp("mScanline", progress.mScanline);
  archive& make_nvp("mState", progress.mState);
  archive& make_nvp("mError", progress.mError);
}

}  // namespace boost::serialization
