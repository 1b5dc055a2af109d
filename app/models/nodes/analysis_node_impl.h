#pragma once

// AnalysisNodeImpl: the camera analysis of a clip (analysis_node.h). It reads the clip of the
// analysable node above it, runs a core::clip::CameraGeometryAnalyser over it for the command
// that asked, relays the analyser's progress, and when the analysis ends takes its results and
// ends the command. Below it hang three stream groups (action, avoidance, inclusion), which
// exclude or limit the sampled areas, and later the conditioned clips and at most one
// rolling-shutter node. Once the results hold steps it owns the analysed clip, a copy of the
// analysable clip whose camera move follows the results, which the nodes below show.
//
// Threads: the node lives in the GUI thread, where its state changes (its slots run queued
// there). The analyser's callback runs on the analyser thread and reads only what analyse gave
// it (the command and a copy of the clip's frame sequence). It keeps the newest record and
// percentage under the node's own lock, in place of the one not yet handed on, and emits only
// analysisFinished itself: the GUI thread hands the newest on (the command's progress, then
// analysisProgressed) every kAnalysisProgressInterval while the analysis runs, and once more as
// it takes the end, so an analysis on every processor sends the window a bounded number of
// reports, however many records its pairs make. The analyser exists from a successful analyse to
// the end the node handles; the destructor stops and joins it before any member goes.
//
// The analysis and the results editing live in files of their own (analysis_node_run.cpp,
// analysis_node_results.cpp).

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QTimer>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/nodes/analysis_node.h"

namespace marquelle::app::models {

class AnalysableNode;
class VideoClip;

// How often the GUI thread hands a running analysis's newest record on: ten times a second, as
// a progress display needs, where the analysis threads may make hundreds of records.
constexpr std::chrono::milliseconds kAnalysisProgressInterval{100};

// How many preview frames a clip of the frame size gets: 20 from 1920 × 1080 pixels up, more for
// smaller frames, 60 for none.
int previewFrameCount(int width, int height);

class AnalysisNodeImpl : public AnalysisNode {
  Q_OBJECT

 public:
  // Named "Analysis", with its three stream groups and its prototypes.
  AnalysisNodeImpl();
  // Stops and joins a running analyser first: its callback refers to the node.
  ~AnalysisNodeImpl() override;

  static std::shared_ptr<AnalysisNodeImpl> create();

  // While analysing, as any movie node, or while a rolling-shutter node below is marked busy.
  bool isBusy() const override;
  // " (incomplete)" without frames, " (<count> of <total>)" while pairs are missing, and "*"
  // when the settings changed after the results were made.
  QString name() const override;
  // Conditioned clips always; a rolling-shutter node when complete and there is none below.
  bool canAttach(const framework::BaseNodePtr& child) override;
  // Below a project: the scene and conditioned-clip prototypes (made once, for the parents of
  // the time); a complete analysis over a clip whose frames changed is renumbered to them.
  void restoreLinks(framework::BaseNode& root) override;
  // The analysed clip; while the results hold no steps the analysable clip above.
  VideoClipModel* getVideoClipModel() override;

  bool isAnalysing() const override;
  bool analyse(framework::Command& command) override;
  bool analyseFrames(framework::Command& command, const core::sequence::Sequence& frames) override;
  bool stopAnalysis() override;
  bool isAnalysisComplete() const override { return mAnalysisIsComplete; }
  core::clip::AnalysisResults& getAnalysisResults() override { return mAnalysisResults; }
  const core::clip::AnalysisResults& getAnalysisResults() const override {
    return mAnalysisResults;
  }
  void setAnalysisResults(core::clip::AnalysisResults& results) override;

  bool replaceInterFrameRotation(const core::analyser::InterFrameRotation& rotation,
                                 bool keepLens, bool weightByFit) override;
  bool findInterFrameRotation(core::analyser::InterFrameRotation& rotation) override;
  bool adjustRotations(const std::vector<core::analyser::InterFrameRotation>& rotations) override;
  void setRotationAdjustments(
      const std::vector<core::analyser::InterFrameRotation>& rotations) override;
  bool hasAnalysisResults() const override;
  bool canEditResults() const override;
  ToolSet& getToolSet() override { return mToolSet; }
  void setToolSet(const ToolSet& toolSet) override { mToolSet = toolSet; }
  bool isToolSetModified() const override { return mToolSetIsModified; }
  void setToolSetModified(bool modified) override;
  void getStreamNodesByType(std::vector<StreamNode*>& excluded,
                            std::vector<StreamNode*>& included) override;
  void getStreamNodes(std::vector<StreamNode*>& streams) override;
  void setPreviewFrames(const std::vector<int>& frames) override;
  std::vector<int>& getPreviewFrames() override { return mPreviewFrames; }
  void setAlpha(int frame, double alpha) override { mAlphas[frame] = alpha; }
  double getAlpha(int frame) const override;
  core::geometry::Point3<double>& getMeanFrameAxis() override { return mMeanFrameAxis; }
  core::geometry::Quaternion& getMeanFrameRotation() override { return mMeanFrameRotation; }
  bool hasRollingShutterNode() const override;
  bool hasConditionedClipNode() const override;
  double getMeanFocalLength() const override;

  // Preview frames, mean frame axis and mean frame rotation from the results, for the node's
  // clip's frame size; nothing without a clip.
  void updatePreviewFrames();

  // The sample area of every analysed frame in clip order: the margins (or the inclusion
  // streams' shapes) minus the avoidance and action streams' shapes at the frame. A selection of
  // more than one frame index keeps only those frames.
  std::vector<core::clip::CameraGeometryAnalyser::FrameSpec> makeFrameSpecs(
      const core::sequence::Sequence& selection, AnalysableNode& analysable);

  // What the analyser's callback does with each record, on the analyser thread: keeps it, with
  // the command's progress by the position of the record's frame among the clip's frames (the
  // copy analyse took; a record without one keeps the percentage kept before), in place of what
  // was not yet handed on (a record with sample diagnostics that it replaces is kept beside it),
  // and announces the end of the run.
  void relayAnalyserProgress(framework::Command& command,
                             const core::sequence::Sequence& clipFrames,
                             const core::analyser::RotationProgress& record);
  // Hands on what the relay kept, if anything: the command's progress, then analysisProgressed
  // (of the record with sample diagnostics it kept first, so that the points shown are the
  // newest). GUI thread; the node's timer and its end slot call it.
  void deliverAnalyserProgress();

  // The analysable node above; throws std::logic_error "no parent analysable for analysis".
  AnalysableNode& getParentAnalysable();

  // How the analysis threads measure a pair; the frame-pair analysis unless a test sets another.
  void setPairAnalysis(const core::clip::CameraGeometryAnalyser::PairAnalysis& analysis) {
    mPairAnalysis = analysis;
  }

 public slots:
  void handleAnalysisFinished(framework::Command* command, int state);
  void handleAnalysisProgressed(framework::Command* command,
                                const marquelle::core::analyser::RotationProgress& progress);

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  AnalysableNode* findParentAnalysable();
  bool hasRollingShutterDescendant() const;
  // The relay's signal, on the analyser thread: the end state.
  bool announceAnalyserEnd(framework::Command& command, int end);
  // Builds and starts the analyser of the frames for the command; on any failure no analyser
  // is kept and the node's results stay as they were.
  void startAnalyser(framework::Command& command, const core::sequence::Sequence& selection,
                     bool selectedFrames);
  // The results go to the analysed clip, when there is one, and to the clips the movie-node
  // children keep for themselves.
  void passResultsToClips();
  void addProjectCommands(framework::BaseNode& project);

  bool mAnalysingSelectedFrames = false;
  ToolSet mToolSet;
  bool mToolSetIsModified = false;
  bool mAnalysisIsComplete = false;
  // The analyser's own copy of the clip's movie, made in the GUI thread, which must outlive the
  // analyser: the analysable clip may go first, and the GUI plays the clip's own movie.
  std::unique_ptr<core::movie::Movie> mAnalyserMovie;
  std::unique_ptr<core::clip::CameraGeometryAnalyser> mAnalyser;
  core::clip::AnalysisResults mAnalysisResults;
  std::unique_ptr<VideoClip> mVideoClipModel;
  std::vector<int> mPreviewFrames;
  core::geometry::Point3<double> mMeanFrameAxis;
  core::geometry::Quaternion mMeanFrameRotation;
  std::map<int, double> mAlphas;
  // Read from a file that did not store the previews: they are computed at the link
  // restoration, once the clip above has been read.
  bool mPreviewFramesPending = false;
  core::clip::CameraGeometryAnalyser::PairAnalysis mPairAnalysis =
      core::clip::CameraGeometryAnalyser::framePairAnalysis();

  // The newest record the relay kept and not yet handed on, for its command, and the newest one
  // with sample diagnostics when the newest has none.
  struct KeptRecord {
    framework::Command* mCommand = nullptr;
    std::optional<int> mPercent;
    core::analyser::RotationProgress mRecord;
    std::optional<core::analyser::RotationProgress> mDiagnosed;
  };
  std::mutex mKeptMutex;
  std::optional<KeptRecord> mKept;  // guarded by mKeptMutex
  QTimer mProgressTimer;
};

}  // namespace marquelle::app::models

// Versions 0 to 3 stored fewer previews and no clip of their own (see the archived form).
BOOST_CLASS_VERSION(marquelle::app::models::AnalysisNodeImpl, 4)
