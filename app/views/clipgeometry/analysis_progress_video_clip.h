#pragma once

// AnalysisProgressVideoClip: the clip the analysis progress viewer (analysis_progress_viewer.h)
// shows while an analysis runs: a copy of the analysed clip whose frame sequence holds only the
// frame pair the analyser works on (one frame, or none), and a camera move of its own that turns
// the second frame against the first by the pair's reported rotation, at focal length 3. It
// lives beside its one viewer, though it is a clip model (app::models), which the clip geometry
// scene takes like any other.
//
// Ownership: the viewer owns it; it owns its copy of the clip and its camera move; the node is
// not owned. Threads: GUI thread only (the progress reports arrive queued).

#include <memory>

#include <osg/Matrixd>

#include "app/models/clips/video_clip_model.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/rotation_progress.h"

namespace marquelle::app::models {

class BaseAnalysisNode;

class AnalysisProgressVideoClip : public VideoClipModel {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "AnalysisProgressVideoClip::AnalysisProgressVideoClip,
  // analysis node has no clip" for a node without a clip, and "AnalysisProgressVideoClip ctor
  // frame seq not null" when the copy keeps frames after its sequence was emptied.
  explicit AnalysisProgressVideoClip(BaseAnalysisNode& node);
  ~AnalysisProgressVideoClip() override;

  // Shows the report's pair: the frames it names (counted from 1; a second number of 0 names one
  // frame) and, for a pair, its rotation. A report naming a frame the analysed clip lacks is
  // ignored.
  void update(const core::analyser::RotationProgress& progress);
  // The reported rotation of the pair shown; null before one came.
  const core::analyser::InterFrameRotation* getRotation() const { return mRotation.get(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  int getFrameCount() override;
  Frame* getFrame(int row) override;
  int getSourceFrameIndex(int row) override;
  CameraMove* getCameraMove() override;
  std::unique_ptr<VideoClipModel> clone() override;
  // None: the progress is not played.
  Playable* getPlayable() override { return nullptr; }
  const core::sequence::Sequence& getFrameSequence() override;
  // Nothing: the pair decides the sequence.
  void setFrameSequence(const core::sequence::Sequence&) override {}
  int getFrameWidth() override;
  int getFrameHeight() override;
  float getPixelAspectRatio() override;
  core::movie::Movie* getMovie() override;
  const core::movie::Movie* getMovie() const override;
  QString getName() override;
  void setName(const QString& name) override;
  std::string getImageKey() override;

 public slots:
  void relayFrameImageContentsChanged(int first, int count);
  void relayFrameAdded(int first, int count);
  void relayFrameDeleted(int first, int count);

 private:
  AnalysisProgressVideoClip(BaseAnalysisNode& node, std::unique_ptr<VideoClipModel> subClip);
  void connectRelays();

  BaseAnalysisNode* mNode;
  std::unique_ptr<core::analyser::InterFrameRotation> mRotation;
  std::unique_ptr<VideoClipModel> mSubClip;
  std::unique_ptr<CameraMove> mCamera;
  osg::Matrixd mLastTransform;
  // The source frames of the analysed clip, for telling reports about other frames.
  core::sequence::Sequence mAnalysedFrames;
};

}  // namespace marquelle::app::models
