#pragma once

// ConditionedClipNode: the node of a conditioned (exposure-balanced) copy of an analysed clip.
// It keeps a copy of the source clip and of the analysis results it was made from and the frame
// conditioner that writes the conditioned frames, as numbered images, into the directory of its
// properties. Until every frame is on disk it shows its copy of the source and its name counts
// the written frames ("Exposure Balanced Clip[12/250]"); then it opens the written images as its
// own clip (with the results renumbered to it) and shows that. Its Avoidance and Inclusion
// streams (StreamsNode children) restrict the area each frame is measured over.
//
// Threads: everything runs on the GUI thread except the writing body, which runs on the node's
// writing thread: the sample areas are made from the streams on the GUI thread before the
// thread starts; the body runs the conditioner and queues each record, which the node emits as
// writeClipProgressed on the GUI thread (a timer there empties the queue while a write runs);
// after a complete write the refresh follows there too. Whatever the body throws ends in one state-6 record with its text and
// leaves the node idle. The writing-thread member and the writing flag are guarded by
// mWriteMutex; the thread is joined by stopWriting, by the next write and by the destructor
// (which stops a running write first).

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <QTimer>

#include <boost/serialization/version.hpp>
#include <boost/thread/thread.hpp>

#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/record_queue.h"
#include "app/models/output/output_clip_properties.h"
#include "core/clip/analysis_results.h"
#include "core/clip/frame_conditioner.h"
#include "core/movie/output_movie.h"

namespace marquelle::app::models {

class StreamNode;
class VideoClip;

class ConditionedClipNode : public BaseMovieNode {
  Q_OBJECT

 public:
  // For reading: no source, results, conditioner or streams; the reader fills the fields and
  // calls refreshClip.
  ConditionedClipNode();
  // Copies the source clip (VideoClipModel::clone) and the results, then sets the conditioner.
  // Throws as setFrameConditioner.
  ConditionedClipNode(VideoClipModel& source, const core::clip::AnalysisResults& results,
                      const std::shared_ptr<core::clip::FrameConditioner>& conditioner);
  // Stops a running write and waits for its thread.
  ~ConditionedClipNode() override;

  // The written clip once there is one, else the copy of the source.
  VideoClipModel* getVideoClipModel() override;
  // The written clip only: the exports have nothing to write before it exists.
  VideoClipModel* getVideoClip() override;
  VideoClipModel* getSourceVideoClipModel() { return mSourceVideoClipModel.get(); }
  const core::clip::AnalysisResults& getAnalysisResults() const { return mAnalysisResults; }

  // While a write runs, or an export or validation of the base.
  bool isBusy() const override;
  // The stored name, else the conditioner's name, " Clip" and, while frames are missing,
  // "[written/total]" (stored until cleared).
  QString name() const override;
  // Avoidance and Inclusion streams, while no Inclusion stream has a stream and the conditioner
  // works on sample areas.
  bool canAttach(const framework::BaseNodePtr& child) override;

  // Gives the conditioner the source's movie and frames and the node's results, adds the
  // Avoidance and Inclusion streams when it works on sample areas, and refreshes. Throws
  // core::exception::Exception "video clip conditioner has no video clip in
  // set-frame-conditioner" or "video clip conditioner has no movie in set-frame-conditioner".
  void setFrameConditioner(const std::shared_ptr<core::clip::FrameConditioner>& conditioner);
  const std::shared_ptr<core::clip::FrameConditioner>& getFrameConditioner() const {
    return mFrameConditioner;
  }
  QString getFrameConditionerName() const;
  OutputClipProperties getProperties() const { return mProperties; }
  // Drops the written clip, opens what the new place holds, announces clipModelChanged.
  void setProperties(const OutputClipProperties& properties);

  // Below a project: Open for Analysis and the two Create Scene prototypes (over this node's
  // clip, from the analysis above), made once for the parents of the time.
  void restoreLinks(framework::BaseNode& root) override;

  // A directory is set, the node is idle, the results cover every frame pair when the
  // conditioner needs them, and the clip is not completely written.
  bool canWriteClip();
  // Makes the output directory (its failure thrown here, before any thread), the sample areas,
  // then starts the writing thread. Throws core::exception::Exception "conditioned clip node is
  // already writing" while a write runs.
  void writeClip();
  // Asks the conditioner to stop, waits for the thread, refreshes.
  void stopWriting();
  // Re-reads what is on disk: the name, and the written clip when every frame is there.
  void refreshClip();

  // The width the conditioner writes a frame of this width and pixel aspect ratio.
  core::movie::OutputMovie::Configuration makeOutputConfiguration();
  // The files of the source frames' numbers in the directory.
  int countWrittenFrames();

  // For the reader of project files.
  void setSourceVideoClipModel(std::unique_ptr<VideoClipModel> source);
  void setAnalysisResults(const core::clip::AnalysisResults& results) {
    mAnalysisResults = results;
  }

 signals:
  // Each record of the conditioner, on the GUI thread, in the order of the writing thread.
  void writeClipProgressed(const marquelle::core::clip::FrameConditioner::Progress& progress);

 public slots:
  void handleClipModelChanged();

 private slots:
  void deliverRecords();

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  void connectSignals();
  void openWrittenClip();
  std::vector<core::clip::FrameConditioner::FrameSpec> makeSampleAreas();
  void collectStreams(std::vector<StreamNode*>& avoidance, std::vector<StreamNode*>& inclusion);
  void conditionClip(std::shared_ptr<core::clip::FrameConditioner> conditioner,
                     core::movie::OutputMovie::Configuration configuration, std::string directory,
                     std::vector<core::clip::FrameConditioner::FrameSpec> specs,
                     std::exception_ptr areasFailure);
  void requestStop();
  // From the writing thread: the record joins the queue that deliverRecords empties on the GUI
  // thread (by mDeliveryTimer), which also refreshes after a complete write.
  bool announceProgress(const core::clip::FrameConditioner::Progress& progress);

  std::unique_ptr<VideoClipModel> mSourceVideoClipModel;
  std::unique_ptr<VideoClip> mVideoClipModel;
  core::clip::AnalysisResults mAnalysisResults;
  OutputClipProperties mProperties;
  std::shared_ptr<core::clip::FrameConditioner> mFrameConditioner;
  std::unique_ptr<boost::thread> mWriteThread;
  bool mWriting = false;  // guarded by mWriteMutex
  RecordQueue<core::clip::FrameConditioner::Progress> mQueuedRecords;
  bool mWriteComplete = false;  // guarded by mWriteMutex
  QTimer mDeliveryTimer;
  std::atomic<bool> mStopRequested{false};
  mutable std::mutex mWriteMutex;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::ConditionedClipNode, 1)
