#pragma once

// BackgroundRender renders the background plate of every output frame of a render camera from
// one input clip. Each output pixel casts one ray per sample through the virtual camera; every
// ray is intersected with every input frame, its ray group chooses the frames it wants, each
// wanted frame is fetched once per pass from the clip's frame cache and sampled for all rays
// that want it, and the groups' colours become the pixels. A frame is rendered in bands of lines
// bounded by the tool set's rays per pass. Groups that keep only the N frames nearest their
// centres (RayGroupFactoryInterface::nearestFramesOnly) are offered those N alone: the render
// finds them, leaving out the frames whose axes lie too far from the ray to be among them.
//
// The ray groups of a band are made in place in memory that the render keeps from band to band
// (when the factory can, see ray_group.h), so a band allocates nothing per ray; they are made,
// started, intersected and sampled by the threads in chunks of rays. A chunk of kChunk groups at
// a time meets every input frame in the intersection, so that the groups stay in the
// processor's cache; in the sampling each group meets only the frames it wants (RayGroup::
// nextFrame), the next of which the render keeps per ray.
//
// A method whose groups take the one source frame of each output frame alone (RayGroupFactory
// Interface::samplesSourceFrameOnly) makes no groups: its pass fetches that frame as any pass
// fetches its frames, and the threads, taking a few lines at a time from a shared counter, turn
// each sample's ray into the frame with the two rotations' matrices (the elements, and the order
// of the sums, that Quaternion::rotate uses, so that every ray and so every pixel comes out as a
// group's would) and sample the frame straight into the pixels.
//
// Threads: render runs on the caller's thread (the clip pipeline's render thread). Within a pass
// tool set threads - 1 workers of a task queue and the calling thread share the chunks: in making
// the groups, the intersection with every input frame and writing the colours each takes the next
// chunk from a shared counter until none is left, so that a thread whose rays meet more frames, or
// that the machine holds back, leaves the rest to the others; in the sampling of the wanted frames,
// where each thread tells the window which frames it is done with, the band is cut into
// kSampleBlocks n blocks for n threads and thread i keeps the blocks i, i + n, ..., whose rays lie
// all over the band and so want about as many frames as another thread's. All meet at a barrier
// after each step, so no ray group is touched by two threads at once and the frames, images and
// mappings are only read. The wanted frames are fetched by loading threads of the render's own (a
// FrameWindow; one, or for frames that stand alone several, see loaderCount), which alone read the
// clip's movie, a step's frames ahead at most (the frame-cache limit's share, see framesPerStep),
// while the threads sample the frames already in. A source frame's pass, which samples one
// frame, has the frames of the next output frames read meanwhile on one reading thread more
// (readAhead), in order, as many as the cache keeps beside its own, so that a movie's decoding
// runs beside the sampling and the writing instead of between them; the reading thread only
// fills the cache, which is shared as the loaders share it.
// The errors of a pass are the only shared state besides the window, under a mutex. The progress
// callback is called on the render thread. Progress is reported after each sampled frame whose
// index is a multiple of 20 (the threads wait there until it is reported) and at the end of each
// output frame; a stop asked for in a report ends the pass there, writes the colours gathered so
// far and reports the frame not complete.

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/thread/barrier.hpp>

#include "core/render/ray_group.h"
#include "core/render/render_camera.h"
#include "core/render/renderer.h"
#include "core/render/renderer_base.h"
#include "core/render/toolset.h"
#include "core/threads/task_queue.h"

namespace marquelle::core::render {

class FrameWindow;

class BackgroundRender : public RendererBase, public Renderer {
 public:
  using RayIterator = std::vector<Ray>::iterator;

  // The arguments of one intersection task.
  struct RayIntersectionParams {
    RayIterator mBegin;
    RayIterator mEnd;
    double mFocalRatio;
    const geometry::region::Region& mRegion;
    int mFrameIndex;
    const Frame& mFrame;
    const image::FrameToImage& mMapping;
    // The frame's inverse rotation as a matrix, row by row: the elements Quaternion::rotate
    // computes for every ray, here once per frame, so that the rays turn exactly as there.
    std::array<double, 9> mInverse;
  };

  // The most loading threads of a pass (see loaderCount).
  static constexpr std::size_t kMaxLoaders = 4;
  static constexpr std::size_t kMaxFileLoaders = 8;

  // The most wanted input frames fetched and sampled together in one step of the threads. A
  // step holds its frames at once, so it takes no more than the clip's frame-cache limit holds
  // (at least one). Three a loader: with fewer, eight loaders of small image files, each done
  // long before the frames before its own are, waited for room most of the pass.
  static constexpr std::size_t kFramesPerStep = 3 * kMaxFileLoaders;

  // The groups that meet every frame of a step together: about 100 KiB of Median groups.
  static constexpr std::ptrdiff_t kChunk = 512;
  // The blocks of a band per thread in the sampling (see Threads above).
  static constexpr std::size_t kSampleBlocks = 4;

  // The colour of a frame's pixels before they are rendered.
  static constexpr float kFillColour[3] = {0.5f, 0.3f, 0.5f};

  // Throws "invalid number of renderer threads in config" for fewer than 1 thread, "invalid
  // number of renderer samples per pixel in config" outside 1 … 4 samples, "insane number of
  // threads given to threads::Task" above 1025 threads and "invalid image coordinates" for a
  // camera of no size. Sets the clip's frame-cache limit from the tool set (a negative limit is
  // 0) and starts the worker pool.
  BackgroundRender(std::shared_ptr<InputClip> inputClip, const RenderCamera& renderCamera,
                   const BackgroundToolset& toolset,
                   std::shared_ptr<RayGroupFactoryInterface> rayGroupFactory,
                   const ProgressCallback& callback);
  ~BackgroundRender() override;

  void render() override;
  bool renderFrame(int frameNumber) override;
  bool renderLines(int frameNumber, int firstLine, int endLine) override;

 private:
  void prepareRays(int frameNumber, std::size_t rayCount);
  // The input frames of one step: as many as the frame-cache limit holds of the clip's frame
  // size, between 1 and kFramesPerStep.
  std::size_t framesPerStep() const;
  // The loading threads of a pass whose steps hold `step` frames: one for a movie whose frames
  // decode from the frames before them; for image files, which the plug-ins decode on as many
  // threads as read them, one per render thread, at most kMaxFileLoaders; for frames in memory,
  // one per four render threads (the copies into the frame cache share the memory bandwidth
  // with the sampling), at most kMaxLoaders; and never more than `step`.
  int loaderCount(std::size_t step) const;
  bool renderPass(int frameNumber, int firstLine, int endLine, std::size_t rayCount);
  // The fill colour in the lines from firstLine to the end.
  void fillLines(int firstLine);
  // Fetches up to count frames after the clip index lastFrame into the frame cache on the
  // loading threads, for the next pass; nothing waits for them.
  void prefetchAfter(int lastFrame, int count);
  // Of a source frame's passes, each of which samples one frame: has the frames of the output
  // frames after the one at position `position` of the render camera's, up to `count` of them,
  // fetched into the frame cache in their order, one after the other, on a reading thread of
  // their own, beside the sampling of the passes before them. A call while the thread reads
  // adds the frames not given to it yet.
  void readAhead(std::size_t position, std::size_t count);
  // Ends the reading ahead after the frame it is reading; the thread is joined.
  void stopReadingAhead();
  void intersectFrames(int frameNumber, int firstLine);
  // The cone around the output camera's axis that holds every ray of the band from firstLine
  // (the rays as prepareRays made them), which tells the input frames no ray can land in.
  struct BandCone {
    bool mValid = false;
    geometry::Point3<double> mAxis;  // unit, in the world
    double mHalfAngle = 0.0;         // radians
    // True when the frame, whose picture spans x within ±1 and y within ±limitY at its focal
    // length, sees none of the cone.
    bool misses(const Frame& frame, double limitY) const;
  };
  BandCone bandCone(int firstLine) const;
  void intersectRays(int threadIndex, const RayIntersectionParams& params);
  struct NearestSearch;
  // For groups that keep the factory's nearestFramesOnly frames: finds each ray's nearest frames
  // among `frames`, leaving out the blocks of `search` that cannot hold one, and offers the
  // group those alone.
  void intersectNearest(RayIterator begin, RayIterator end,
                        const std::vector<RayIntersectionParams>& frames,
                        const NearestSearch& search, std::size_t count) const;
  // The source frame's pass: samples the lines from firstLine to endLine (the ones not taken
  // yet, a few at a time from mNextLine) in the frame, straight into the pixels.
  void sampleSourceLines(const FrameWindow& window, int firstLine, int endLine);
  // Samples the rays in the window's frames up to clip index lastFrame that their groups want
  // and have not met yet.
  void sampleRays(RayIterator begin, RayIterator end, const FrameWindow& window, int lastFrame);
  // The position in mIntersectingFrames of a frame some group wants; throws for any other.
  std::size_t positionOf(int frameIndex) const;
  void checkFrameIndices(const std::vector<int>& indices) const;
  void writeColours(int firstLine, int endLine);
  void recordError(int threadIndex, const std::string& text);
  void clearErrors();
  std::string formatErrors() const;
  void throwErrors() const;
  bool reportProgress(int frameNumber, bool complete, bool final);

  // Runs work(thread index) on every thread and waits until all are done; each thread's
  // exception is recorded under its index.
  template <typename Work>
  void runOnThreads(const Work& work);
  // Runs work(thread index, first ray, end ray) over the chunks of rays, each thread
  // taking the next chunk not taken until none is left, and waits until every chunk is done; a
  // thread's exception ends its part and is recorded under its index.
  template <typename Work>
  void runInChunks(const Work& work);
  // The rays of a chunk: kChunk, or fewer in a band of too few rays to give every thread four
  // chunks (at least one ray).
  std::size_t chunkRays() const;
  std::size_t chunkCount() const;
  std::pair<RayIterator, RayIterator> chunkRange(std::size_t chunk);
  void shutDownWorkers(bool stopped);
  // Destroys the band's groups on the render threads and lets go of their memory.
  void releaseRays();

  // The direction of ray index of the band from firstLine: by line, then column, then sample.
  geometry::Point3<double> sampleRay(int firstLine, std::size_t index) const;
  Colour backgroundColour() const;

  std::shared_ptr<RayGroupFactoryInterface> mRayGroupFactory;
  // Where the groups of mRays lie, when the factory makes them in place; kept while bands fit.
  std::unique_ptr<RayGroupMemory> mRayGroupMemory;
  // One per pixel sample of the current band: by line, then column, then sample. Destroyed
  // before the memory its groups lie in.
  std::vector<Ray> mRays;
  // The input frames some group of the pass wants, ascending.
  std::vector<int> mIntersectingFrames;
  // Per clip frame index, its position in mIntersectingFrames, or kNoPosition.
  static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
  std::vector<std::size_t> mFramePositions;
  // Per ray, the next frame its group wants sampled (RayGroup::kNoFrame once it has met them
  // all); each thread reads and writes only those of its own range.
  std::vector<int> mNextFrames;
  RenderCamera mRenderCamera;
  BackgroundToolset mToolset;
  int mThreadCount;
  std::unique_ptr<threads::TaskQueue> mTaskQueue;
  // The loading thread of the passes' frame windows; made for the first pass, ended with the
  // workers.
  std::unique_ptr<threads::TaskQueue> mLoadQueue;
  // The thread of readAhead, made for the first source frame's pass; ended with the workers.
  // The next index it reads and the end of its range are guarded by mAheadMutex, as is whether
  // it reads (its task is queued or running).
  std::unique_ptr<threads::TaskQueue> mAheadQueue;
  std::mutex mAheadMutex;
  std::deque<int> mAheadFrames;  // the clip indices still to read
  bool mReadingAhead = false;
  // The output frames up to this position have had their frames given to the reading ahead;
  // the render thread's alone.
  std::size_t mAheadEnd = 0;
  // The position in the render camera's frames of the frame render renders, or kNoPosition.
  std::size_t mFramePosition = kNoPosition;
  std::unique_ptr<boost::barrier> mBarrier;
  // The next chunk of rays a thread of runInChunks takes.
  std::atomic<std::size_t> mNextChunk{0};
  // The factory's samplesSourceFrameOnly: passes without groups.
  bool mSamplesSourceFrame;
  // The lines of a band the threads of a source frame's pass have taken.
  std::atomic<int> mNextLine{0};
  // Of a source frame's pass, row by row as Quaternion::rotate computes them: the output frame's
  // rotation and the source frame's inverse rotation. Set on the render thread before the
  // threads read them, as the quaternions fill their caches on first use.
  std::array<double, 9> mWorldFromOutput{};
  std::array<double, 9> mSourceFromWorld{};
  mutable std::mutex mErrorMutex;
  std::map<int, std::string> mErrors;  // guarded by mErrorMutex
};

}  // namespace marquelle::core::render
