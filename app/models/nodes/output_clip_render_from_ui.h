#pragma once

// OutputClipRenderFromUi: the generator of a "Direct" clip. Its frames are the images the
// camera-move node's on-screen renderer makes for the views: it takes them in frame order
// (CameraMoveNode::getFrameImage, which asks the renderer for a frame it has not got) and writes
// each as a numbered image file. getFrame runs on every imageRendered of the node and on a
// 2 s timer, and writes as many consecutive frames as have their images.
//
// Reports: one state-2 report per frame written but the last, then one final report (5 complete,
// 4 stopped, 6 failed with the writer's message). The receiver of the final report (the
// renderable node) may destroy the generator inside the callback, so the final report is the
// last thing finish does, and nothing touches the generator after it. A whole render passes over
// frames whose files exist; a render of selected frames writes them all again.
//
// GUI thread only: the timer, the node's signal and therefore the callback run there.

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "app/models/output/output_clip_generator.h"
#include "core/image/image_view.h"
#include "core/movie/output_movie.h"
#include "core/sequence/sequence.h"

namespace marquelle::app::models {

class CameraMoveNode;

class OutputClipRenderFromUi : public QObject, public OutputClipGenerator {
  Q_OBJECT

 public:
  // The configuration's frame size and rate are set from the node; frames must not be empty.
  OutputClipRenderFromUi(CameraMoveNode& cameraMoveNode, const std::string& outputDirectory,
                         core::movie::OutputMovie::Configuration& configuration,
                         const core::sequence::Sequence& frames, bool selectedFramesOnly);
  // Finishes a render still running: its final report is delivered from here.
  ~OutputClipRenderFromUi() override;

  std::unique_ptr<core::movie::Movie> makeMovie() override;
  void start(const ProgressCallback& callback) override;
  // The next getFrame ends the render.
  void stop() override;
  void wait() override {}
  // While the node's on-screen renderer is active.
  bool isReady() override;

  // Whether the file of the frame at the position in the frame list exists.
  bool isOutputFileWritten(int position) const;

 public slots:
  void getFrame();

 private:
  void skipWrittenFrames();
  // Removes the timer and the connections, then delivers the final report. Nothing once the
  // timer is gone.
  void finish();
  void report(int frameNumber, bool skipped, int state, const std::string& error);

  CameraMoveNode* mCameraMoveNode;
  ProgressCallback mProgressCallback;
  int mPosition = 0;
  core::image::ImageView<float, 3> mReportImage;
  std::unique_ptr<core::movie::OutputMovie> mOutputMovie;
  int mRenderState;
  std::string mErrorText;
  QTimer* mTimer = nullptr;
  bool mSelectedFramesOnly;
  core::sequence::Sequence mFrames;
};

}  // namespace marquelle::app::models
