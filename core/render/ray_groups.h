#pragma once

// The kinds of ray group, one per background method:
//  - NearestRayGroup ("Nearest frame"): the frame whose centre lies nearest to the hit;
//  - SourceFrameRayGroup ("Source Frame"): input frame n - 1 for output frame n, whatever the
//    geometry;
//  - MeanRayGroup ("Mean") and MedianRayGroup ("Median") over the N frames whose centres lie
//    nearest to the hit (NearestNRaysGroup keeps those N);
//  - TimeNearestNRaysGroup ("Time Mean"): the mean over a window of frames around the output
//    frame's moment, topped up with the N nearest frames when the ray misses part of the window;
//  - MajorityRayGroup ("Majority"): the mean of the largest cluster of similar colours.
// Distances to frame centres are squared distances in normalised frame coordinates.
//
// The lists a group fills during a pass have sizes known from its parameters: a group made with
// `lists` keeps them there, in the listBytes of its kind for its parameters, storage lent by its
// maker for the group's life (the band's memory of a background render); a group made without
// keeps them in blocks of its own.
//
// Threads: as every ray group, one thread at a time (see ray_group.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geometry/cluster_set.h"
#include "core/render/bounded_list.h"
#include "core/render/ray_group.h"

namespace marquelle::core::render {

class NearestRayGroup : public RayGroup {
 public:
  NearestRayGroup(const geometry::Point3<double>& direction, int frameNumber, const Colour& colour);

  void setColour(int frameNumber, const Colour& colour) override;
  void reset(int frameNumber) override;
  void addRay(int frameIndex, const Frame& frame,
              const geometry::Point2<double>& framePoint) override;
  void collectFrames(std::set<int>& frames) const override;
  bool usesFrame(int frameIndex) const override;
  int nextFrame(int after) const override;
  void addSample(const Frame& frame, const geometry::Point2<double>& framePoint,
                 const Colour& colour) override;
  Colour getColour() const override;

 private:
  Colour mColour;
  double mBestDistanceSquared;
  int mFrameIndex;  // -1 for none
};

class SourceFrameRayGroup : public RayGroup {
 public:
  SourceFrameRayGroup(const geometry::Point3<double>& direction, int frameNumber,
                      const Colour& colour);

  void setColour(int frameNumber, const Colour& colour) override;
  void reset(int frameNumber) override;
  void addRay(int frameIndex, const Frame& frame,
              const geometry::Point2<double>& framePoint) override;
  void collectFrames(std::set<int>& frames) const override;
  bool usesFrame(int frameIndex) const override;
  int nextFrame(int after) const override;
  void addSample(const Frame& frame, const geometry::Point2<double>& framePoint,
                 const Colour& colour) override;
  Colour getColour() const override;

 private:
  int mFrameNumber;  // the output frame number
  Colour mColour;
};

// Keeps the N frames whose hits lie nearest to their centres; the subclasses combine their
// samples.
class NearestNRaysGroup : public RayGroup {
 public:
  struct Nearest {
    int mFrameIndex;
    double mDistanceSquared;
  };

  void reset(int frameNumber) override;
  void addRay(int frameIndex, const Frame& frame,
              const geometry::Point2<double>& framePoint) override;
  void collectFrames(std::set<int>& frames) const override;
  bool usesFrame(int frameIndex) const override;
  int nextFrame(int after) const override;

  // Ascending by distance; of equal distances the one offered first comes first.
  const BoundedList<Nearest>& getNearest() const { return mNearest; }

  // The bytes of lent storage the nearest list takes: N + 1 entries, a multiple of 8.
  static std::size_t listBytes(std::int16_t maxRays);

 protected:
  // With `lists`, the nearest list lies at its start.
  NearestNRaysGroup(std::int16_t maxRays, const geometry::Point3<double>& direction,
                    unsigned char* lists);

  int mSampleCount = 0;
  std::int16_t mMaxRays;  // N
  BoundedList<Nearest> mNearest;
};

class MeanRayGroup : public NearestNRaysGroup {
 public:
  MeanRayGroup(std::int16_t maxRays, const geometry::Point3<double>& direction, int frameNumber,
               const Colour& colour, unsigned char* lists = nullptr);

  void setColour(int frameNumber, const Colour& colour) override;
  void addSample(const Frame& frame, const geometry::Point2<double>& framePoint,
                 const Colour& colour) override;
  Colour getColour() const override;

 protected:
  // The mean of the samples since setColour, or the colour given to it when none arrived.
  Colour mean() const;

  Colour mColourSum;
};

// The sample nearest to the mean of all samples (squared distance over red, green and blue; the
// first of equally near ones). The samples come from the N nearest frames, so at most N are kept.
class MedianRayGroup : public MeanRayGroup {
 public:
  MedianRayGroup(std::int16_t maxRays, const geometry::Point3<double>& direction, int frameNumber,
                 const Colour& colour, unsigned char* lists = nullptr);

  // The nearest list, then N samples.
  static std::size_t listBytes(std::int16_t maxRays);

  void setColour(int frameNumber, const Colour& colour) override;
  void reset(int frameNumber) override;
  void addSample(const Frame& frame, const geometry::Point2<double>& framePoint,
                 const Colour& colour) override;
  Colour getColour() const override;

 private:
  BoundedList<Colour> mSamples;
};

// "Time Mean": the frames of a window of time around the output frame's moment that the ray
// hits, and, when it misses some of the window, the N geometrically nearest frames too. Its
// colour is the Mean's, the plain mean of the samples of all those frames.
class TimeNearestNRaysGroup : public MeanRayGroup {
 public:
  TimeNearestNRaysGroup(std::int8_t framesBefore, std::int8_t framesAfter, std::int16_t cue,
                        std::int16_t maxRays, const geometry::Point3<double>& direction,
                        int frameNumber, const Colour& colour, unsigned char* lists = nullptr);

  // The nearest list, then before + after + 2 window frames.
  static std::size_t listBytes(std::int8_t framesBefore, std::int8_t framesAfter,
                               std::int16_t maxRays);

  void setColour(int frameNumber, const Colour& colour) override;
  void reset(int frameNumber) override;
  void addRay(int frameIndex, const Frame& frame,
              const geometry::Point2<double>& framePoint) override;
  void collectFrames(std::set<int>& frames) const override;
  bool usesFrame(int frameIndex) const override;
  int nextFrame(int after) const override;

 private:
  // Whether the ray hits fewer frames of the window than the window holds.
  bool windowIncomplete() const;

  std::int8_t mFramesBefore;
  std::int8_t mFramesAfter;
  std::int16_t mCue;
  // The input frame index that shows the moment of the output frame.
  int mCentreFrame = 0;
  // The frames of the window the ray hits, ascending.
  BoundedList<int> mTimeFrames;
};

class MajorityRayGroup : public RayGroup {
 public:
  MajorityRayGroup(double groupDistance, const geometry::Point3<double>& direction, int frameNumber,
                   const Colour& colour);

  void setColour(int frameNumber, const Colour& colour) override;
  void reset(int frameNumber) override;
  void addRay(int frameIndex, const Frame& frame,
              const geometry::Point2<double>& framePoint) override;
  void collectFrames(std::set<int>& frames) const override;
  bool usesFrame(int frameIndex) const override;
  int nextFrame(int after) const override;
  void addSample(const Frame& frame, const geometry::Point2<double>& framePoint,
                 const Colour& colour) override;
  Colour getColour() const override;

  const std::vector<geometry::Cluster>& getClusters() const { return mClusters.mClusters; }

 private:
  Colour mColour;
  double mGroupDistance;
  geometry::ClusterSet mClusters;
  // Every input frame the ray hits, ascending (they are offered in ascending order).
  std::vector<int> mFrameSequence;
};

}  // namespace marquelle::core::render
