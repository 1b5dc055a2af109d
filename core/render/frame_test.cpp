#include "core/render/frame.h"

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/exception/exception.h"
#include "core/render/camera.h"
#include "core/render/camera_move.h"
#include "core/render/render_camera.h"
#include "testing/exception_expectations.h"
#include "testing/memory_movie.h"

namespace marquelle::core::render {
namespace {

using analyser::InterFrameRotation;
using analyser::RollingShutterRotation;
using geometry::Point3;
using geometry::Quaternion;

// Models made here differ only by the angle, so a test can rebuild one with the same angle and
// compare the toString results instead of keeping the original.
RollingShutterRotation shutterModel(double angle) {
  RollingShutterRotation model(4.0 / 3.0, 4);
  model.distributeRotation(Quaternion(Point3<double>(0.2, 1.0, 0.0), angle));
  return model;
}

TEST(RenderFrame, Defaults) {
  const Frame frame;
  EXPECT_EQ(1.0, frame.getFocalLength());
  EXPECT_EQ(1.0, frame.getFocalLengthSquared());
  EXPECT_EQ(Quaternion(), frame.getRotation());
  EXPECT_EQ(Quaternion(), frame.getInverseRotation());
  EXPECT_FALSE(frame.hasRollingShutter());

  const OutputFrame output;
  EXPECT_TRUE(output.mRender);
  EXPECT_EQ(0, output.getFrameNumber());
  EXPECT_EQ(1.0, output.getFocalLength());
  EXPECT_FALSE(output.hasRollingShutter());

  const Camera camera(640, 360, 1.25);
  EXPECT_EQ(640, camera.getWidth());
  EXPECT_EQ(360, camera.getHeight());
  EXPECT_EQ(1.25, camera.getPixelAspectRatio());
  // The mapping must return the point exactly, even with a pixel aspect ratio other than 1 and for
  // a point far outside the 640 × 360 image.
  for (const geometry::Point2<double>& p : {geometry::Point2<double>(0.3, -0.7), {-1e9, 4.5}}) {
    EXPECT_EQ(p, camera.mapToIdeal(p));
  }
}

TEST(RenderFrame, DerivedMembersFollowTheRotationAndFocalLength) {
  const Quaternion rotation(Point3<double>(0.3, -1.0, 0.4), 0.7);
  Frame frame(rotation, 2.5);
  EXPECT_EQ(6.25, frame.getFocalLengthSquared());
  const Point3<double> p(0.1, 0.2, 2.5);
  const Point3<double> back = frame.getInverseRotation().rotate(frame.getRotation().rotate(p));
  // The round trip through both rotations may round. For z = 2.5, where neighbouring doubles lie
  // about 4.4e-16 apart, the tolerance allows two steps.
  EXPECT_NEAR(p.mX, back.mX, 1e-15);
  EXPECT_NEAR(p.mY, back.mY, 1e-15);
  EXPECT_NEAR(p.mZ, back.mZ, 1e-15);

  // These members can be written directly, so the squared focal length and the inverse rotation
  // match them again only after updateDerived: 3.0 gives 9.0 in place of 6.25.
  frame.mRotation = Quaternion(Point3<double>(0, 0, 1), 0.2);
  frame.mFocalLength = 3.0;
  frame.updateDerived();
  EXPECT_EQ(9.0, frame.getFocalLengthSquared());
  EXPECT_EQ(frame.mRotation.inverse(), frame.getInverseRotation());

  // The record alone brings no model; a frame gets one only when it is passed as a second
  // argument, as in the next test.
  const Frame fromRecord(InterFrameRotation(1, 7, rotation, 4.25, 1.0, 0.1));
  EXPECT_EQ(rotation, fromRecord.getRotation());
  EXPECT_EQ(4.25, fromRecord.getFocalLength());
  EXPECT_FALSE(fromRecord.hasRollingShutter());
}

TEST(RenderFrame, CopiesOwnTheirRollingShutterModel) {
  const RollingShutterRotation model = shutterModel(0.01);
  // Held by pointer so that the source can be destroyed while its copies are still in use.
  auto source = std::make_unique<Frame>(
      InterFrameRotation(1, 2, Quaternion(Point3<double>(0, 1, 0), 0.1), 2.0, 1.0, 0.0), model);
  ASSERT_TRUE(source->hasRollingShutter());
  Frame copy(*source);
  ASSERT_TRUE(copy.hasRollingShutter());
  EXPECT_NE(source->getRollingShutter(), copy.getRollingShutter());
  Frame assigned;
  assigned = *source;
  ASSERT_TRUE(assigned.hasRollingShutter());
  const OutputFrame output(*source);
  ASSERT_TRUE(output.hasRollingShutter());
  // If a copy merely pointed at the source's model, the reads in the loop below would touch freed
  // memory.
  source.reset();
  // The copies' models outlive the source and still hold its slices.
  for (const Frame* frame : std::vector<const Frame*>{&copy, &assigned, &output}) {
    ASSERT_EQ(model.getSliceCount(), frame->getRollingShutter()->getSliceCount());
    EXPECT_EQ(model.toString(), frame->getRollingShutter()->toString());
  }

  // Assigning a frame without a model leaves none; one with a model brings a copy.
  assigned = Frame(Quaternion(), 3.0);
  EXPECT_FALSE(assigned.hasRollingShutter());
  EXPECT_EQ(3.0, assigned.getFocalLength());
  const Frame plain;
  // Here the source is a named constant, while the assignment above took a temporary; both must
  // drop the old model.
  copy = plain;
  EXPECT_FALSE(copy.hasRollingShutter());
  // Assigning an output frame to a plain frame keeps only the Frame part, and its model must still
  // be duplicated.
  copy = output;
  ASSERT_TRUE(copy.hasRollingShutter());
  EXPECT_NE(output.getRollingShutter(), copy.getRollingShutter());
}

TEST(RenderFrame, SameCameraAndEquality) {
  const Quaternion base(Point3<double>(0.2, 1.0, -0.1), 0.4);
  const Frame frame(base, 2.0);
  // A relative turn of 1e-11 rad changes components by about 5e-12: the same camera.
  const Quaternion nearby = base * Quaternion(Point3<double>(1, 0, 0), 1e-11);
  // A turn of 1e-8 rad changes components by about 5e-9, so the tolerance of isSameCamera has to
  // lie between that and the 5e-12 of the nearby rotation.
  const Quaternion apart = base * Quaternion(Point3<double>(1, 0, 0), 1e-8);
  struct Case {
    Quaternion rotation;
    double focalLength;
    bool same;
  };
  const Case cases[] = {
      {base, 2.0, true},
      {nearby, 2.0, true},
      {-base, 2.0, true},  // the same rotation with the opposite sign
      {apart, 2.0, false},
      {base, std::nextafter(2.0, 3.0), false},
      {base, std::nextafter(2.0, 1.0), false},
  };
  for (const Case& c : cases) {
    // The focal length gets no such tolerance: even the next double above or below 2.0 makes a
    // different camera.
    EXPECT_EQ(c.same, frame.isSameCamera(Frame(c.rotation, c.focalLength)))
        << c.rotation << " " << c.focalLength;
  }
  // The models are not compared.
  EXPECT_TRUE(frame.isSameCamera(Frame(base, 2.0, shutterModel(0.05))));
  // Equality ignores the models too, but it is stricter on the rotation: the nearby one, accepted
  // by isSameCamera, is unequal.
  EXPECT_TRUE(frame == Frame(base, 2.0, shutterModel(0.05)));
  EXPECT_FALSE(frame == Frame(nearby, 2.0));
  EXPECT_FALSE(frame == Frame(base, std::nextafter(2.0, 3.0)));

  OutputFrame a(5, base, 2.0, true);
  EXPECT_EQ(a, OutputFrame(5, base, 2.0, true));
  EXPECT_NE(a, OutputFrame(6, base, 2.0, true));
  EXPECT_NE(a, OutputFrame(5, base, 2.0, false));
  a.setFrameNumber(6);
  EXPECT_EQ(a, OutputFrame(6, base, 2.0, true));
  // From a frame the render flag is set and the number is 0, whatever the source.
  const OutputFrame fromFrame(static_cast<const Frame&>(OutputFrame(9, base, 2.0, false)));
  // The cast above selects construction from a Frame. Without it the copy constructor would run
  // and carry over the number 9 and the cleared flag.
  EXPECT_TRUE(fromFrame.mRender);
  EXPECT_EQ(0, fromFrame.getFrameNumber());
  EXPECT_EQ(base, fromFrame.getRotation());
  EXPECT_EQ(2.0, fromFrame.getFocalLength());
}

// Stands in for the clip pipeline's analysis results: only what the camera move uses.
struct StandInResults {
  std::vector<InterFrameRotation> mFrameRotations;
  std::map<int, RollingShutterRotation> mRollingShutter;
  // getRollingShutterRotation fails for this frame number although the map claims it.
  int mFailingFrame = -1;

  const std::vector<InterFrameRotation>& getFrameRotations() const { return mFrameRotations; }
  // Answering true for the failing frame makes the camera move go on to ask for its model, which
  // then throws.
  bool hasRollingShutterRotation(int frame) const {
    return mRollingShutter.count(frame) > 0 || frame == mFailingFrame;
  }
  const RollingShutterRotation& getRollingShutterRotation(int frame) const {
    if (frame == mFailingFrame) throw exception::Exception("no rolling shutter rotation for frame");
    return mRollingShutter.at(frame);
  }
};

// Record n has the angle 0.01 * n and the focal length 2.0 + 0.1 * n, so a frame in the wrong
// place shows up. Only numbers 2 and 4 get a model.
StandInResults fourRecords() {
  StandInResults results;
  for (int n = 1; n <= 4; ++n) {
    results.mFrameRotations.emplace_back(1, n, Quaternion(Point3<double>(0, 1, 0), 0.01 * n),
                                         2.0 + 0.1 * n, 1.0, 0.0);
  }
  results.mRollingShutter.emplace(2, shutterModel(0.02));
  results.mRollingShutter.emplace(4, shutterModel(0.04));
  return results;
}

TEST(RenderCameraMove, FromResultsModelsOnlyTheFramesThatHaveThem) {
  const StandInResults results = fourRecords();
  const CameraMove<Frame> move(results);
  ASSERT_EQ(4, move.size());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(results.mFrameRotations[i].mRotation, move.mFrames[i].getRotation());
    EXPECT_EQ(2.0 + 0.1 * (i + 1), move.mFrames[i].getFocalLength());
    // Frame numbers start at 1 and indices at 0, so the models of frames 2 and 4 belong at indices
    // 1 and 3.
    EXPECT_EQ(i == 1 || i == 3, move.mFrames[i].hasRollingShutter()) << i;
  }
  EXPECT_EQ(shutterModel(0.02).toString(), move.mFrames[1].getRollingShutter()->toString());
  EXPECT_EQ(shutterModel(0.04).toString(), move.mFrames[3].getRollingShutter()->toString());

  // Copies are deep.
  auto original = std::make_unique<CameraMove<Frame>>(move);
  const CameraMove<Frame> copy(*original);
  EXPECT_NE(original->mFrames[3].getRollingShutter(), copy.mFrames[3].getRollingShutter());
  original.reset();
  EXPECT_EQ(shutterModel(0.04).toString(), copy.mFrames[3].getRollingShutter()->toString());

  EXPECT_EQ(0, CameraMove<Frame>(StandInResults()).size());
}

TEST(RenderCameraMove, AFailingRecordPassesItsExceptionOn) {
  StandInResults results = fourRecords();
  results.mFailingFrame = 3;
  testing::expectThrowsMessage([&] { CameraMove<Frame> move(results); },
                               "no rolling shutter rotation for frame");
}

TEST(RenderCamera, JoinsTheCameraWithItsFrames) {
  const std::vector<OutputFrame> frames{OutputFrame(1, Quaternion(), 2.0, true),
                                        OutputFrame(2, Quaternion(), 2.0, false)};
  const RenderCamera camera(Camera(320, 200, 1.0), frames);
  const Camera& asCamera = camera;
  EXPECT_EQ(320, asCamera.getWidth());
  EXPECT_EQ(200, camera.getCamera().getHeight());
  EXPECT_EQ(frames, camera.getFrames());
  const RenderCamera copy(camera);
  EXPECT_EQ(frames, copy.getFrames());

  // Null actions are enough here, since only their count is looked at.
  const ForegroundRenderCamera foreground({nullptr, nullptr}, Camera(16, 9, 1.0), frames);
  EXPECT_EQ(2u, foreground.getActions().size());
  EXPECT_EQ(16, foreground.getWidth());
  EXPECT_EQ(frames, foreground.getFrames());

  std::vector<core::image::Image<float, 3>> images;
  images.emplace_back(48, 27);
  testing::MemoryMovie movie(std::move(images), 1.5);
  const Camera fromTrack(movie.getVideoTrack());
  EXPECT_EQ(48, fromTrack.getWidth());
  EXPECT_EQ(27, fromTrack.getHeight());
  EXPECT_EQ(1.5, fromTrack.getPixelAspectRatio());
}

}  // namespace
}  // namespace marquelle::core::render
