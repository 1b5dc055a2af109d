#pragma once

// SceneNode: the panorama scene built from one camera analysis. It fixes the base clip whose
// frames form the background (its own copy of the analysed clip, with its analysed camera
// move), the frames that take part in the background and their transparency, and it holds the
// stream groups that mark avoided, included and action areas (at most one of each kind) and the
// virtual camera moves over the panorama. It answers, for every source frame, which area of the
// frame shows the scene and which the action. Its children work on its base clip.
//
// The scene does not follow later changes of the analysis it was made from. GUI thread only.

#include <map>
#include <memory>
#include <vector>

#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_movie_child_node.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"
#include "core/geometry/region/region.h"

namespace marquelle::app::models {

class AnalysisNode;
class VideoClip;

class SceneNode : public BaseMovieChildNode {
  Q_OBJECT

 public:
  // For reading: no clip, no background frames, the identity as mean frame rotation.
  SceneNode();
  // The scene of the analysis: its preview frames as the background frames (with their
  // transparencies when transferTransparency), its mean axis and rotation, whether it estimated
  // zoom, and a copy of the base clip, which is the clip given (it then takes the analysis's
  // results renumbered onto its own frames) or else the analysis's. Its children: the "Original
  // Camera Move" of the base clip, copies of the analysis's action stream groups and an
  // avoidance group. Throws "scene node failed to get base video clip" when the base clip is no
  // VideoClip, and "Cannot reassign frame numbers to a sequence of different length" when the
  // clip given has another length than the analysis.
  SceneNode(AnalysisNode& analysis, VideoClipModel* clip, bool transferTransparency);
  ~SceneNode() override;

  // The base clip; null in a scene not yet read.
  VideoClipModel* getVideoClipModel() override;
  VideoClipModel* getVideoClip() override;
  const core::geometry::Point3<double>& getMeanFrameAxis() const { return mMeanFrameAxis; }
  // New camera moves of the scene start facing it.
  core::geometry::Quaternion getMeanFrameRotation() const { return mMeanFrameRotation; }
  bool hasZoom() const { return mHasZoom; }
  // The frame's transparency, 1.0 (opaque) without an entry.
  double getAlpha(int frame) const;
  void getBackgroundFrames(std::vector<int>& frames) const { frames = mBackgroundFrames; }
  // Emits backgroundFramesChanged, also when nothing changed.
  void setBackgroundFrames(const std::vector<int>& frames);

  // Unites into the region the streams of the first group of the kind at the frame. Without such
  // a group an inclusion region is the base clip's margins and the other kinds leave the region
  // as it was.
  void getStreamsRegion(int streamType, int frame, core::geometry::region::Region& region);
  // The action streams' region at the frame; empty without action streams.
  void getActionRegion(int frame, core::geometry::region::Region& region);
  // Included minus avoided minus action.
  void getSceneRegion(int frame, core::geometry::region::Region& region);

  // A camera move; a stream group of a kind the scene has not got yet.
  bool canAttach(const framework::BaseNodePtr& child) override;

 signals:
  void backgroundFramesChanged(const std::vector<int>& frames);

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  // Removes DropFramesCmd and adds the scene's prototypes.
  void createCommands();
  void initialiseFromAnalysis(AnalysisNode& analysis, VideoClipModel* clip,
                              bool transferTransparency);

  std::unique_ptr<VideoClip> mVideoClip;
  core::geometry::Point3<double> mMeanFrameAxis;
  core::geometry::Quaternion mMeanFrameRotation;
  std::vector<int> mBackgroundFrames;
  std::map<int, double> mAlphas;
  bool mHasZoom = false;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::SceneNode, 1)
