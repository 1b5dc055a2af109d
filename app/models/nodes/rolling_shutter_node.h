#pragma once

// RollingShutterNode: the rolling-shutter model of a complete analysis, a child of it. It holds
// the model's settings (slices per frame and shutter rate), turns them into per-frame
// rolling-shutter rotations in the analysis's results, lets the views read and edit single
// slices, and clears the model. It has no results of its own: every results operation acts on
// the analysis above it. RollingShutterNodeImpl (rolling_shutter_node_impl.h) is the one kind.
// GUI thread only.

#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_analysis_node.h"
#include "core/geometry/quaternion.h"

namespace marquelle::app::models {

class RollingShutterNode : public BaseAnalysisNode {
  Q_OBJECT

 public:
  // Archived (class version 1) as "mSliceCount", "mRate"; another version is refused with
  // "incorrect serialization class version RollingShutterNode::ToolSet".
  struct ToolSet {
    ToolSet() = default;
    ToolSet(int sliceCount, double rate) : mSliceCount(sliceCount), mRate(rate) {}
    bool operator==(const ToolSet& other) const {
      return mSliceCount == other.mSliceCount && mRate == other.mRate;
    }

    int mSliceCount = 8;
    double mRate = 1.0;
  };

  RollingShutterNode(const QString& typeName, const QString& name);
  ~RollingShutterNode() override;

  // Sets the slice of the frame at the clip row to the rotation; returns its previous one.
  virtual core::geometry::Quaternion getRowRotation(int row, int slice,
                                                    const core::geometry::Quaternion& rotation) = 0;
  virtual core::geometry::Quaternion getSliceRotation(int row, int slice) = 0;
  // Makes (or remakes) the rolling-shutter rotations of every frame from the settings.
  virtual void applyToolSet() = 0;
  virtual void clearRollingShutter() = 0;
  virtual void setToolSet(const ToolSet& toolSet, bool apply) = 0;
  virtual ToolSet& getToolSet() = 0;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::RollingShutterNode::ToolSet, 1)
