#pragma once

// BaseAnalysisNode: the interface of a project-tree node that runs a camera analysis of the clip
// above it, the analysis node (analysis_node.h) and the rolling-shutter node that works through
// it (rolling_shutter_node.h). The analyse commands start, stop, undo and redo an analysis
// through it and exchange its results.
//
// Threads: the node lives in the GUI thread, where every operation is called. Its two signals are
// emitted on the analyser's thread, from the analyser's progress callback; receivers in the GUI
// thread (the node's own slots) get them queued.

#include "app/framework/command.h"
#include "app/models/nodes/base_movie_child_node.h"
#include "core/analyser/rotation_progress.h"
#include "core/clip/analysis_results.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {

class BaseAnalysisNode : public BaseMovieChildNode {
  Q_OBJECT

 public:
  BaseAnalysisNode(const QString& typeName, const QString& name);
  ~BaseAnalysisNode() override;

  // As any movie node (an export or a validation runs, marked busy: a marked rolling-shutter node
  // also holds the analysis above it busy); the kinds add whether an analysis holds them.

  // From the start of an analysis until the node has taken its end.
  virtual bool isAnalysing() const = 0;
  // Starts the analysis of the whole clip for the command, which the node ends when the analysis
  // has ended. Throws when the analysis cannot start; the node is then as it was.
  virtual bool analyse(framework::Command& command) = 0;
  // The same for the frames of the clip (0-based frame indexes of its movie) in the selection; a
  // selection of fewer than two frames means every frame.
  virtual bool analyseFrames(framework::Command& command,
                             const core::sequence::Sequence& frames) = 0;
  // Asks a running analysis to stop; it ends as usual, with what it measured so far.
  virtual bool stopAnalysis() = 0;
  virtual bool isAnalysisComplete() const = 0;
  virtual core::clip::AnalysisResults& getAnalysisResults() = 0;
  virtual const core::clip::AnalysisResults& getAnalysisResults() const = 0;
  // Exchanges the node's results with the argument's: the caller gets the previous ones back.
  virtual void setAnalysisResults(core::clip::AnalysisResults& results) = 0;

 signals:
  // The analysis the command started ended, in the command state given (Executed,
  // ExecuteFailed or Cancelled).
  void analysisFinished(framework::Command* command, int state);
  void analysisProgressed(framework::Command* command,
                          const marquelle::core::analyser::RotationProgress& progress);
};

}  // namespace marquelle::app::models
