#pragma once

// Writes a conditioned copy of a clip: reads every clip frame from the source movie, lets the
// concrete conditioner change its pixels, brings non-square pixels to square ones and writes the
// frame through an output movie, reporting progress in two stages (the conditioner's analysis
// pass, then the write pass). The concrete conditioners are ExposureBalancer and GammaCorrector.
//
// Owned by the conditioned-clip node, which runs writeClip on its own worker thread. stop and
// isStopped may be called from any thread: the stop flag, under the conditioner's mutex, is the
// only state shared between threads. The progress callback runs on the writeClip thread. One
// writeClip at a time.

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>

#include "core/analyser/frame_pair_driver.h"
#include "core/clip/analysis_results.h"
#include "core/image/image.h"
#include "core/image/image_view.h"
#include "core/movie/movie.h"
#include "core/movie/output_movie.h"
#include "core/sequence/sequence.h"

namespace marquelle::core::clip {

class FrameConditioner {
 public:
  // A 1-based frame number with the frame's sample area: only pixels inside it are compared.
  using FrameSpec = analyser::FrameRegion;
  using FrameView = image::ImageView<float, 3>;

  struct Progress {
    Progress() = default;
    Progress(int state, int stage, int position, int count)
        : mStage(stage), mPosition(position), mCount(count), mState(state) {}

    // The percentage over both stages, each counting half: trunc(0.5 + 100 (stage + position /
    // count) / 2); a count of 0 counts as no progress within the stage.
    int getPercent() const;

    int mStage = 0;     // 0 analysing, 1 writing
    int mPosition = 0;  // analysis: the frame pair just measured; writing: the frame number written
    int mCount = 0;     // analysis: number of frame pairs; writing: number of clip frames
    int mState = 0;     // a render_state value: running, stopped, complete or failed
    std::string mMessage;  // the failure text of a failed report
  };
  // Callers ignore the result.
  using ProgressCallback = std::function<bool(Progress)>;

  virtual ~FrameConditioner();

  virtual std::unique_ptr<FrameConditioner> clone() const = 0;
  virtual bool usesFrameSpecs() const { return false; }
  virtual bool needsAnalysisResults() const { return false; }
  virtual void setFrameSpecs(const std::vector<FrameSpec>& specs) { mFrameSpecs = specs; }
  // The pass over the clip before writing; nothing here.
  virtual void analyse(const ProgressCallback& progress);
  // Changes the frame in place.
  virtual void conditionFrame(int frameNumber, const FrameView& frame) = 0;

  std::string getName() const { return mName; }
  const sequence::Sequence& getClipFrameIndexes() const { return mClipFrameIndexes; }
  const AnalysisResults& getAnalysisResults() const { return mAnalysisResults; }
  const std::vector<FrameSpec>& getFrameSpecs() const { return mFrameSpecs; }
  // Null until a source is set or opened.
  const movie::Movie* getMovie() const { return mMovie.get(); }

  // The movie is cloned, the indexes copied.
  void setSource(const movie::Movie& movie, const sequence::Sequence& clipFrameIndexes);
  void setAnalysisResults(const AnalysisResults& results) { mAnalysisResults = results; }
  // The position of the first spec with the frame number, or -1.
  int findFrameSpec(int frameNumber) const;
  // Throws "frame conditioner has no movie" without a source.
  double getPixelAspectRatio() const;
  // The source becomes the image sequence of directory fileName and the pattern, or with an empty
  // pattern the movie file (no image files) or the movie of the listed image files. The movie
  // factories' failures pass on.
  void openMovie(const std::string& fileName, const std::string& imageFileSpec,
                 const std::vector<std::string>& imageFiles);

  // A view of the frame buffer holding frame number n, valid until the next getFrame. Throws
  // "frame conditioner failed to seek to frame n" when the source cannot produce the frame and
  // "unequal image view dimensions" when the track changed size.
  FrameView getFrame(int frameNumber);
  // Conditions frame n and writes it as frame n, resampled to square pixels when the source's
  // pixel aspect ratio differs from 1 by more than 0.01.
  void writeFrame(int frameNumber, movie::OutputMovie& output);
  // The analysis pass, then (unless stopped) the write pass; true when the clip was written
  // completely, false when stopped. A failed write is reported (failed, with its text) and
  // passed on.
  bool writeClip(movie::OutputMovie& output, const ProgressCallback& progress);

  void stop();
  bool isStopped() const;

  // The width of the square-pixel copy of a frame: width × aspect truncated, then to the nearest
  // multiple of 16 (a remainder of 1 to 8 rounds down, 9 to 15 up).
  static int squarePixelWidth(int width, double pixelAspectRatio);
  // The width writeFrame writes a frame of this width at: unchanged when the pixels are square
  // within 1%, else squarePixelWidth. Outputs are sized by it.
  static int writtenWidth(int width, double pixelAspectRatio);
  // Whether the diagnostic histogram pictures are on: diagnostics enabled and the logger
  // "core.clip.frameconditioner.histogram" active at the info level.
  static bool histogramDiagnosticsOn();

 protected:
  FrameConditioner();
  explicit FrameConditioner(const std::string& name);
  FrameConditioner(const std::string& name, const movie::Movie& movie,
                   const sequence::Sequence& clipFrameIndexes);
  // Copies the specs, the name and the indexes and clones the movie; the analysis results start
  // empty.
  FrameConditioner(const FrameConditioner& other);
  FrameConditioner& operator=(const FrameConditioner&) = delete;

  // False without a callback; otherwise a set stop flag turns the record into stopped, and the
  // callback's result is returned.
  bool reportProgress(const ProgressCallback& progress, Progress record) const;

 private:
  // The archived form (core/clip/frame_conditioner_archive.h).
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  void writePass(movie::OutputMovie& output, const ProgressCallback& progress);

  std::vector<FrameSpec> mFrameSpecs;
  std::string mName;
  std::unique_ptr<movie::Movie> mMovie;
  sequence::Sequence mClipFrameIndexes;
  AnalysisResults mAnalysisResults;
  std::unique_ptr<image::Image<float, 3>> mFrameBuffer;
  mutable std::mutex mMutex;
  bool mStopped = false;  // guarded by mMutex
};

std::ostream& operator<<(std::ostream& out, const FrameConditioner::Progress& progress);

}  // namespace marquelle::core::clip
