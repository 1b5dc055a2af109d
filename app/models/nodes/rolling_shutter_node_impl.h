#pragma once

// RollingShutterNodeImpl: the rolling-shutter node (rolling_shutter_node.h). Its analysis is the
// nearest AnalysisNode above it. While it is the current node of the project tree it has the
// analysis measure rolling shutter; an analysis started through it switches that off again when
// its command changes state, unless the node is current by then.
//
// Out of the tree (after its delete, or before it is attached) it has no analysis: it then
// answers neither busy nor analysing, and every other operation on the analysis throws
// std::logic_error "rolling shutter node has no analysis". GUI thread only.

#include <memory>

#include <boost/serialization/version.hpp>

#include "app/models/nodes/rolling_shutter_node.h"

namespace marquelle::app::models {

class AnalysisNode;

class RollingShutterNodeImpl : public RollingShutterNode {
  Q_OBJECT

 public:
  // Named "Rolling Shutter", settings (8, 1.0).
  RollingShutterNodeImpl();
  ~RollingShutterNodeImpl() override;

  static std::shared_ptr<RollingShutterNodeImpl> create();

  // The analysis's; false without one.
  bool isBusy() const override;
  // The node became current (true) or stopped being current.
  void setSelected(bool selected) override;

  bool isAnalysing() const override;
  bool analyse(framework::Command& command) override;
  bool analyseFrames(framework::Command& command, const core::sequence::Sequence& frames) override;
  bool stopAnalysis() override;
  // Always: the node exists only below a complete analysis.
  bool isAnalysisComplete() const override { return true; }
  core::clip::AnalysisResults& getAnalysisResults() override;
  const core::clip::AnalysisResults& getAnalysisResults() const override;
  void setAnalysisResults(core::clip::AnalysisResults& results) override;

  core::geometry::Quaternion getRowRotation(int row, int slice,
                                            const core::geometry::Quaternion& rotation) override;
  core::geometry::Quaternion getSliceRotation(int row, int slice) override;
  void applyToolSet() override;
  void clearRollingShutter() override;
  void setToolSet(const ToolSet& toolSet, bool apply) override;
  ToolSet& getToolSet() override { return mToolSet; }

  bool isSelected() const { return mSelected; }

 public slots:
  // Unless the node is current, the analysis stops measuring rolling shutter.
  void handleAnalysisFinished();

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  // The analysis above, or null.
  AnalysisNode* findAnalysis() const;
  // The analysis above; throws without one.
  AnalysisNode& analysis() const;
  // Unless the analysis runs, its settings measure rolling shutter or not.
  void switchRollingShutterAnalysis(bool on);
  // The movie frame number of the clip row.
  int frameNumberAt(int row) const;

  bool mSelected = false;
  ToolSet mToolSet;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::RollingShutterNodeImpl, 1)
