#pragma once

// RenderableNode: the common base of the output-clip nodes (background, output and foreground
// clips). It sits below a camera-move node and turns that move into a clip of numbered image
// files in the node's output directory. It owns the running render (an OutputClipGenerator its
// kind makes), relays the render's reports as renderingProgressed, announces the frames rendered
// to its own clip (mClip, over the output directory) so the views show them as they land, and
// keeps a childless copy of the camera move as it was when the render started: the frame count
// the node compares its clip with is the copy's, so editing the move later does not make a
// finished clip look incomplete (or the other way round) until the next render.
//
// A whole render renders only the frames without a file (a stopped or failed render keeps its
// files, the next does the rest); a render of selected frames only replaces files already there
// and announces them as replaced.
//
// Frame announcements during a render are batched: the first at once, then at most one per
// mFrameNotificationInterval on a monotonic clock (injectable, for tests), always at the move's
// last frame and at the render's final report.
//
// Files: life cycle and announcements in renderable_node.cpp; the render inputs the kinds build
// their generators from (output settings, render cameras, input clips) in
// renderable_node_inputs.cpp.
//
// Threads: the node lives on the GUI thread and everything here runs there, except
// relayRenderProgress, which runs on the thread that reports (an engine renderer's worker; the
// GUI thread for the on-screen renderer) and only converts the report and queues it in the
// node's own RecordQueue. The GUI thread takes the queued reports, in order, and emits each as
// renderingProgressed: a timer does so every kRecordDeliveryInterval while a render runs, and a
// report given on the GUI thread itself (the on-screen renderer's, from inside its own call) is
// handed on at once, after any still queued. No report or Qt event crosses threads. The node's
// own connection to handleRenderProgress is made first, so it sees each report before the render
// command does.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QTimer>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_movie_child_node.h"
#include "app/models/nodes/record_queue.h"
#include "app/models/output/output_clip_generator.h"
#include "app/models/output/output_clip_properties.h"
#include "app/models/output/render_progress.h"
#include "core/movie/output_movie.h"
#include "core/render/camera_move.h"
#include "core/render/frame.h"
#include "core/render/input_clip.h"
#include "core/render/render_camera.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {

class CameraMoveNode;
class VideoClip;

using OptionalFrames = std::optional<core::sequence::Sequence>;

class RenderableNode : public BaseMovieChildNode {
  Q_OBJECT

 public:
  // A monotonic time; the tests give their own.
  using Clock = std::function<std::chrono::milliseconds()>;

  // Throws "renderable node render progress not connected" when the node's signal cannot reach
  // its slot.
  RenderableNode(const QString& typeName, const QString& name);
  // Stops and waits for a running render; no report is handled from then on.
  ~RenderableNode() override;

  // --- What the kinds provide ---
  // A new generator for the frames (all when absent), or none; the caller owns it.
  virtual std::unique_ptr<OutputClipGenerator> createGenerator(const OptionalFrames& frames) = 0;
  virtual const OutputClipProperties& getOutputClipProperties() const = 0;
  virtual OutputClipProperties& getOutputClipProperties() = 0;

  // --- Life cycle ---
  // Never throws: a generator that cannot be made, or throws, means no. A whole render is allowed
  // while the clip is incomplete or a file of its rows has gone from the folder.
  virtual bool canRender(const OptionalFrames& frames = std::nullopt);
  // Why canRender says no, in the user's words; empty when it says yes.
  QString renderRefusal(const OptionalFrames& frames = std::nullopt);
  // Starts a render when canRender allows; returns at once. The generator's and the clip's
  // set-up failures pass to the caller.
  virtual void render(const OptionalFrames& frames = std::nullopt);
  // Drops the clip (the dialog deleted its files) and says so by clipModelChanged.
  virtual void resetClip();
  bool isRendering() const { return mGenerator != nullptr; }
  bool isBusy() const override;
  // Asks the render to end; it ends with its final report.
  void cancelRender();
  // (index of the last rendered position in the render's frames + 1) / their count; 0 before.
  double getProgressFraction() const;
  bool hasFrames() const;
  // The clip holds as many frames as the camera-move copy.
  bool isComplete() const;
  bool hasOutputDirectory() const;
  const RenderProgress* getLastProgressUpdate() const { return mLastProgressUpdate.get(); }

  bool canAttach(const framework::BaseNodePtr& child) override;
  VideoClipModel* getVideoClipModel() override;
  bool canWriteMovie() override;

  // (Re)opens the clip over the files already in the output directory, its rows fitted to them
  // (fitClipToFiles); swallows every failure, leaving the node without clip. Called by
  // prepareClip and after a project file is read.
  void initialise();
  // Without a camera-move copy yet: makes it, fits the pattern to its frame count and opens the
  // clip; drops the copy again when no clip resulted.
  void prepareClip();

  // What the project file keeps.
  const std::shared_ptr<CameraMoveNode>& getCameraMoveNodeCopy() const { return mCameraMoveNodeCopy; }
  void setCameraMoveNodeCopy(std::shared_ptr<CameraMoveNode> copy);
  void setLastProgressUpdate(const RenderProgress& progress);

  // The least time between two announcements while a render runs (1 s).
  void setFrameNotificationInterval(std::chrono::milliseconds interval);
  void setClock(Clock clock);

  // --- Render inputs (renderable_node_inputs.cpp) ---
  // The node's camera move is the copy when there is one, else the nearest camera-move node
  // among the node and its ancestors.
  int getCameraMoveFrameCount() const;
  // Whether the file of position + 1 exists under the output directory and mImageFileSpec.
  bool isFrameRendered(int position) const;
  // The move's frame rate and size, and mImageFileSpec fitted to the frame count.
  core::movie::OutputMovie::Configuration makeOutputMovieConfiguration() const;
  // Every frame of the move with its render flag: without frames, those without a file under the
  // pattern; with frames, those among them that have a file (a selected render only replaces).
  core::render::RenderCamera makeRenderCamera(const std::string& pattern,
                                              const OptionalFrames& frames) const;
  // Flags as makeRenderCamera, or, for a preview, every frame (among the frames when given); the
  // actions of the action streams of the camera move in the tree (the copy has no children; none
  // when its scene has no action stream group, so that the background renders alone), each
  // move frame's source row mapped to its index in the source input. A row the source input
  // does not hold gives no action in that frame.
  enum class Preview { Off, On };
  core::render::ForegroundRenderCamera makeForegroundRenderCamera(
      const std::shared_ptr<core::render::InputClip>& sourceInput, const std::string& pattern,
      const OptionalFrames& frames, Preview preview) const;
  // The orientation of every frame of the move: the node's own images as an input clip.
  core::render::CameraMove<core::render::Frame> makeInputCameraMove() const;
  // The scene's clip as an input clip, over the frames its analysis covers, each with the region
  // that does not show the scene (margins minus the scene region); empty without a scene, clip,
  // movie or camera move.
  std::shared_ptr<core::render::InputClip> makeInputClip() const;

 signals:
  void renderingProgressed(const marquelle::app::models::RenderProgress& progress);
  void movieFrameAdded(std::vector<int> frames);
  void movieFrameReplaced(std::vector<int> frames);

 public slots:
  void handleRenderProgress(const marquelle::app::models::RenderProgress& progress);

 protected:
  // The nearest camera-move node among the node and its ancestors (never the copy), or null.
  CameraMoveNode* findCameraMoveNode() const;

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  void registerCommands();
  // The generator's callback, on the reporting thread.
  void relayRenderProgress(const core::clip::Renderer::Progress& progress);
  // On the GUI thread: emits the queued reports, oldest first, until none is left; once the render
  // has ended, stops the delivery timer.
  void deliverReports();
  void makeCameraMoveCopy();
  void makeOutputVideoClip();
  // Makes mClip the clip and connects the announcements to it; `where` names the caller in the
  // failure texts.
  void adoptClip(std::unique_ptr<VideoClip> clip, const char* where);
  void setClipFrameRate();
  // Lists the folder of an image-sequence clip again and gives the clip the move's frames from the
  // first up to the first without a file: a file deleted meanwhile ends the rows there (the next
  // whole render renders it again), and files beyond such a gap wait for that render, since the
  // listing would show them at the rows of the missing ones.
  void fitClipToFiles();
  // How many positions from 0 on, up to count, have their file.
  int countLeadingRenderedFrames(int count) const;
  // Whether a row of an image-sequence clip has lost its file.
  bool hasMissingFiles() const;
  bool isImageSequenceClip() const;
  void notifyFrameRendered(int position, bool force);
  // The move the render inputs read: the copy, else the one in the tree.
  CameraMoveNode* getCameraMove() const;

  std::unique_ptr<OutputClipGenerator> mGenerator;
  std::shared_ptr<CameraMoveNode> mCameraMoveNodeCopy;
  std::unique_ptr<VideoClip> mClip;
  std::unique_ptr<RenderProgress> mLastProgressUpdate;
  // None: never announced, so the first frame is announced at once.
  std::optional<std::chrono::milliseconds> mLastFrameNotification;
  std::chrono::milliseconds mFrameNotificationInterval{1000};
  std::vector<int> mPendingFrames;
  core::sequence::Sequence mRenderFrames;
  int mLastRenderedFrame = -1;
  bool mRenderingSelectedFrames = false;
  // Read by relayRenderProgress on the reporting thread.
  std::atomic<bool> mDestroying{false};
  // The thread render was called on (the GUI thread); set before the generator starts.
  std::thread::id mGuiThread;
  RecordQueue<RenderProgress> mReports;
  QTimer mReportTimer;
  bool mDeliveringReports = false;
  Clock mClock;
};

}  // namespace marquelle::app::models

BOOST_SERIALIZATION_ASSUME_ABSTRACT(marquelle::app::models::RenderableNode)
BOOST_CLASS_VERSION(marquelle::app::models::RenderableNode, 1)
