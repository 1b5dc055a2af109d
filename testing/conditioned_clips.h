#pragma once

// Clips for the tests of the frame conditioners: uniform or patterned frames in an in-memory
// movie, analysis results whose frames all look the same way, whole-frame specs, and the frames
// a conditioner wrote read back from their PNG files. Header-only; a test that includes it links
// core_clip.

#include <osgDB/ReadFile>

#include <string>
#include <vector>

#include "core/analyser/frame_pair_driver.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/clip/analysis_results.h"
#include "core/image/image.h"
#include "core/image/image_section.h"
#include "core/movie/osg_image_conversion.h"
#include "core/movie/output_movie.h"
#include "core/sequence/sequence.h"

namespace marquelle::testing {

inline core::image::Image<float, 3> greyFrame(int width, int height, float grey) {
  core::image::Image<float, 3> frame(width, height);
  for (int c = 0; c < 3; ++c) {
    float* plane = frame.view().plane(c);
    for (int i = 0; i < width * height; ++i) plane[i] = grey;
  }
  return frame;
}

// One uniform frame per grey level.
inline std::vector<core::image::Image<float, 3>> greyFrames(int width, int height,
                                                           const std::vector<float>& greys) {
  std::vector<core::image::Image<float, 3>> frames;
  for (const float grey : greys) frames.push_back(greyFrame(width, height, grey));
  return frames;
}

// Results over clip frame indexes 0 … count − 1 in which every step is the identity.
inline core::clip::AnalysisResults stillResults(int count) {
  core::clip::AnalysisResults results;
  results.reassignFrameNumbers(core::sequence::Sequence(0, count - 1));
  std::vector<core::analyser::InterFrameRotation> steps;
  for (int f = 1; f < count; ++f) {
    steps.emplace_back(f, f + 1, core::geometry::Quaternion(), 2.0, 1.0, 1.0);
  }
  if (!steps.empty()) results.update(steps, true, false);
  return results;
}

// One spec per frame number, each the whole frame.
inline std::vector<core::analyser::FrameRegion> wholeFrameSpecs(const std::vector<int>& frames,
                                                                int width, int height) {
  std::vector<core::analyser::FrameRegion> specs;
  const core::analyser::SampleArea whole(core::image::normalisedRectangle(0, 0, width, height));
  for (const int frame : frames) specs.push_back(core::analyser::FrameRegion{frame, whole});
  return specs;
}

// Output of numbered PNG files (frame-N.png) in a directory.
inline core::movie::OutputMovie::Configuration pngConfiguration(int width, int height) {
  core::movie::OutputMovie::Configuration configuration(width, height);
  configuration.mFileSpec = "frame-%d.png";
  return configuration;
}

// The written frame's 8-bit RGB, top row first; empty when the file is missing or unreadable.
struct WrittenFrame {
  int mWidth = 0;
  int mHeight = 0;
  std::vector<unsigned char> mRgb;

  bool empty() const { return mRgb.empty(); }
  unsigned char at(int x, int y, int channel) const {
    return mRgb[(static_cast<std::size_t>(y) * mWidth + x) * 3 + channel];
  }
};

inline WrittenFrame readWrittenFrame(const std::string& directory, int frameNumber) {
  WrittenFrame written;
  osg::ref_ptr<osg::Image> read =
      osgDB::readImageFile(directory + "/frame-" + std::to_string(frameNumber) + ".png");
  if (!read) return written;
  core::movie::ConvertedImage converted;
  std::string why;
  if (!core::movie::convertImage(*read, converted, why)) return written;
  written.mWidth = converted.rgb->s();
  written.mHeight = converted.rgb->t();
  const unsigned char* data = converted.rgb->data();
  written.mRgb.assign(data, data + static_cast<std::size_t>(written.mWidth) * written.mHeight * 3);
  return written;
}

}  // namespace marquelle::testing
