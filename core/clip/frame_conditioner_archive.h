#pragma once

// The archived form of frame conditioners. The conditioner does not store its movie but where it
// comes from, and opens it again when read:
//
//   FrameConditioner   version 3: "movieFile" (a path name: the movie file, or the directory of
//                      an image sequence), "movieImageFilespec" (the sequence's pattern, empty for
//                      a movie file), "mClipFrameIndexes", "mAnalysisResults", "imageFilePaths"
//                      (the sequence's files as path names, empty for a movie file). Version 2
//                      and 0 had no "imageFilePaths"; version 1 neither, and "movieFile" was a
//                      plain text, taken as it stands.
//   GammaCorrector,    version 1: "FrameConditioner", the part above. Another version is refused
//   ExposureBalancer   with "incorrect serialization class version core::clip::GammaCorrector"
//                      (or ExposureBalancer).
//
// Writing a conditioner without a movie throws "frame conditioner has no movie in
// serialization" before anything of it is written. A conditioner is read through a pointer of
// its kind, made as a new one of that kind ("Gamma Balanced", "Exposure Balanced"); the
// conditioner whose read began last is conditionerInReading, so that the holder of the pointer
// can destroy one whose read threw (the archive library leaves it) and refuse one the file
// refers to again.
//
// Include it only where the forms are instantiated (the project-file forms, where the export keys
// below are registered, and the tests of the forms), so that the template code of the archive
// library stays in few translation units.

#include <string>
#include <vector>

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "core/clip/analysis_results_archive.h"
#include "core/clip/exposure_balancer.h"
#include "core/clip/frame_conditioner.h"
#include "core/clip/gamma_corrector.h"
#include "core/exception/exception.h"
#include "core/sequence/sequence_archive.h"
#include "core/utils/pathname.h"
#include "core/utils/pathname_archive.h"

BOOST_SERIALIZATION_ASSUME_ABSTRACT(marquelle::core::clip::FrameConditioner)
BOOST_CLASS_VERSION(marquelle::core::clip::FrameConditioner, 3)
BOOST_CLASS_VERSION(marquelle::core::clip::GammaCorrector, 1)
BOOST_CLASS_VERSION(marquelle::core::clip::ExposureBalancer, 1)
// Here, so that every file that instantiates the forms knows the keys (the archive library's type
// information of a class must be the same everywhere); their registration is made once, with the
// project-file forms.
BOOST_CLASS_EXPORT_KEY2(marquelle::core::clip::FrameConditioner, "FrameConditioner")
BOOST_CLASS_EXPORT_KEY2(marquelle::core::clip::GammaCorrector, "GammaCorrector")
BOOST_CLASS_EXPORT_KEY2(marquelle::core::clip::ExposureBalancer, "ExposureBalancer")

namespace marquelle::core::clip {

// The conditioner whose read began last on this thread, or null.
inline thread_local FrameConditioner* conditionerInReading = nullptr;

template <class Archive>
void FrameConditioner::save(Archive& archive, unsigned int /*version*/) const {
  exception::throwUnless(mMovie != nullptr, "frame conditioner has no movie in serialization");
  const utils::Pathname movieFile(mMovie->getFileName());
  const std::string movieImageFilespec = mMovie->getFileSpec();
  std::vector<utils::Pathname> imageFilePaths;
  for (const std::string& file : mMovie->getFileNames()) imageFilePaths.emplace_back(file);
  archive << BOOST_SERIALIZATION_NVP(movieFile);
  archive << BOOST_SERIALIZATION_NVP(movieImageFilespec);
  archive << BOOST_SERIALIZATION_NVP(mClipFrameIndexes);
  archive << BOOST_SERIALIZATION_NVP(mAnalysisResults);
  archive << BOOST_SERIALIZATION_NVP(imageFilePaths);
}

template <class Archive>
void FrameConditioner::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones).
  std::string movieFile;
  if (version == 1) {
    archive >> BOOST_SERIALIZATION_NVP(movieFile);
  } else {
    utils::Pathname path;
    archive >> boost::serialization::make_nvp("movieFile", path);
    movieFile = path.string();
  }
  std::string movieImageFilespec;
  archive >> BOOST_SERIALIZATION_NVP(movieImageFilespec);
  archive >> BOOST_SERIALIZATION_NVP(mClipFrameIndexes);
  archive >> BOOST_SERIALIZATION_NVP(mAnalysisResults);
  std::vector<std::string> imageFiles;
  if (version == 3) {
    std::vector<utils::Pathname> imageFilePaths;
    archive >> BOOST_SERIALIZATION_NVP(imageFilePaths);
    for (const utils::Pathname& path : imageFilePaths) imageFiles.push_back(path.string());
  }
  openMovie(movieFile, movieImageFilespec, imageFiles);
}

}  // namespace marquelle::core::clip

namespace boost::serialization {

template <class Archive>
void serialize(Archive& archive, marquelle::core::clip::GammaCorrector& corrector,
               const unsigned int version) {
  if constexpr (Archive::is_loading::value) marquelle::core::clip::conditionerInReading = &corrector;
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version core::clip::GammaCorrector");
  archive& make_nvp("FrameConditioner",
                    base_object<marquelle::core::clip::FrameConditioner>(corrector));
}

template <class Archive>
void serialize(Archive& archive, marquelle::core::clip::ExposureBalancer& balancer,
               const unsigned int version) {
  if constexpr (Archive::is_loading::value) marquelle::core::clip::conditionerInReading = &balancer;
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version core::clip::ExposureBalancer");
  archive& make_nvp("FrameConditioner",
                    base_object<marquelle::core::clip::FrameConditioner>(balancer));
}

}  // namespace boost::serialization
