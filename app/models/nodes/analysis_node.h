#pragma once

// AnalysisNode: the interface of the camera analysis of a clip, a node below an analysable clip
// (analysable_node.h) that measures the camera rotation of that clip, keeps the results and,
// once there are results, owns the analysed clip that every node below it shows. The commands
// and the clip-geometry views read and edit the results through it. AnalysisNodeImpl
// (analysis_node_impl.h) is the one kind. GUI thread only, as BaseAnalysisNode says.

#include <vector>

#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_analysis_node.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/geometry/point3.h"
#include "core/geometry/quaternion.h"

namespace marquelle::app::models {

class StreamNode;

class AnalysisNode : public BaseAnalysisNode {
  Q_OBJECT

 public:
  // The settings of one analysis. Archived (class version 1) as "mToolSet"; another version is
  // refused with "incorrect serialization class version AnalysisNode::ToolSet".
  struct ToolSet {
    core::clip::CameraGeometryAnalyser::ToolSet mToolSet;
  };

  AnalysisNode(const QString& typeName, const QString& name);
  ~AnalysisNode() override;

  // Replaces the step of the rotation's two frames; keepLens keeps the step's focal length and
  // zoom. Whether the results took it.
  virtual bool replaceInterFrameRotation(const core::analyser::InterFrameRotation& rotation,
                                         bool keepLens, bool weightByFit) = 0;
  // Copies the step with the argument's two frames into it; false when there is none.
  virtual bool findInterFrameRotation(core::analyser::InterFrameRotation& rotation) = 0;
  // Replaces the measured rotations of these steps; false, changing nothing, when the list is
  // empty or one of its pairs is no step.
  virtual bool adjustRotations(const std::vector<core::analyser::InterFrameRotation>& rotations) = 0;
  // Replaces the measured rotations and recomputes everything derived from them.
  virtual void setRotationAdjustments(
      const std::vector<core::analyser::InterFrameRotation>& rotations) = 0;
  // The results hold step rotations.
  virtual bool hasAnalysisResults() const = 0;
  // Results exist and no rolling-shutter node or conditioned clip below depends on them.
  virtual bool canEditResults() const = 0;
  virtual ToolSet& getToolSet() = 0;
  // Does not touch the modified flag.
  virtual void setToolSet(const ToolSet& toolSet) = 0;
  virtual bool isToolSetModified() const = 0;
  // Stored only while the results hold step rotations.
  virtual void setToolSetModified(bool modified) = 0;
  // Appends the streams of the avoidance and action groups to excluded and those of the
  // inclusion groups to included (the lists are not cleared).
  virtual void getStreamNodesByType(std::vector<StreamNode*>& excluded,
                                    std::vector<StreamNode*>& included) = 0;
  // Appends the streams of the action groups.
  virtual void getStreamNodes(std::vector<StreamNode*>& streams) = 0;
  // Clip rows; announced by previewFramesChanged.
  virtual void setPreviewFrames(const std::vector<int>& frames) = 0;
  virtual std::vector<int>& getPreviewFrames() = 0;
  virtual void setAlpha(int frame, double alpha) = 0;
  // 0.5 for a frame without a stored value.
  virtual double getAlpha(int frame) const = 0;
  virtual core::geometry::Point3<double>& getMeanFrameAxis() = 0;
  virtual core::geometry::Quaternion& getMeanFrameRotation() = 0;
  virtual bool hasRollingShutterNode() const = 0;
  virtual bool hasConditionedClipNode() const = 0;
  virtual double getMeanFocalLength() const = 0;

 signals:
  void previewFramesChanged(std::vector<int> frames);
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::AnalysisNode::ToolSet, 1)
