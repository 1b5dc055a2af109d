#include "core/render/input_clip.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/exception/exception.h"
#include "core/movie/movie_factory.h"
#include "core/movie/track_configuration.h"
#include "core/movie/video_track.h"
#include "core/render/action.h"

namespace marquelle::core::render {

namespace {

constexpr std::uint64_t kDefaultCacheLimit = 200ull << 20;

}  // namespace

InputClip::InputClip()
    : mFrameCache([this](int index) { return loadFrame(index); }, kDefaultCacheLimit) {}

InputClip::InputClip(const movie::Movie& movie, const CameraMove<Frame>& cameraMove,
                     const sequence::Sequence& inputFrameIndices)
    : mInputFrameIndices(inputFrameIndices),
      mMovie(movie.clone()),
      mCameraMove(cameraMove),
      mFrameCache([this](int index) { return loadFrame(index); }, kDefaultCacheLimit) {
  checkSizes(false);
}

InputClip::InputClip(const movie::Movie& movie, const CameraMove<Frame>& cameraMove,
                     const sequence::Sequence& inputFrameIndices,
                     const std::vector<geometry::region::Region>& actionRegions)
    : mInputFrameIndices(inputFrameIndices),
      mMovie(movie.clone()),
      mCameraMove(cameraMove),
      mActionRegions(actionRegions),
      mFrameCache([this](int index) { return loadFrame(index); }, kDefaultCacheLimit) {
  checkSizes(true);
}

InputClip::~InputClip() = default;

void InputClip::checkSizes(bool withRegions) {
  exception::throwUnless(mInputFrameIndices.size() == mCameraMove.size(),
                         "input clip camera move and clip sequence sizes differ");
  if (withRegions) {
    exception::throwUnless(static_cast<int>(mActionRegions.size()) == mCameraMove.size(),
                           "input clip camera move and action regions sizes differ");
  }
  exception::throwUnless(mMovie != nullptr, "input clip has no movie");
  // The clip's mutex passes the movie from thread to thread (a render's loading threads end with
  // the render); the movie's own check would refuse the second thread.
  mMovie->disableThreadCheck();
  mFrameWidth = mMovie->getVideoTrack().getWidth();
  mFrameHeight = mMovie->getVideoTrack().getHeight();
}

InputClip::FrameView InputClip::getFrame(int index, std::shared_ptr<FrameImage>& keepAlive) {
  return mFrameCache.getFrame(index, keepAlive);
}

bool InputClip::releaseFrame(int index) { return mFrameCache.releaseFrame(index); }

const geometry::region::Region& InputClip::getActionRegion(int index) const {
  static const geometry::region::Region kNone;
  if (mActionRegions.empty()) return kNone;
  exception::throwUnless(index >= 0 && index < static_cast<int>(mActionRegions.size()),
                         "input clip has no action region " + std::to_string(index));
  return mActionRegions[index];
}

std::shared_ptr<Action> InputClip::createAction(const std::vector<int>& sourceFrames) {
  std::vector<geometry::region::Region> regions;
  regions.reserve(sourceFrames.size());
  for (const int index : sourceFrames) {
    exception::throwUnless(index >= 0 && index < mCameraMove.size(),
                           "input clip has no frame index " + std::to_string(index));
    regions.push_back(getActionRegion(index));
  }
  return std::make_shared<Action>(this, regions, sourceFrames);
}

int InputClip::movieFrameOf(int index) const {
  const std::optional<int> frame = mInputFrameIndices.findValue(index);
  exception::throwUnless(frame.has_value(),
                         "input clip has no frame index " + std::to_string(index));
  return *frame + 1;
}

InputClip::FrameView InputClip::seekAndView(movie::Movie& movie, int frameNumber) {
  if (!movie.seekToFrame(frameNumber, true)) return FrameView();
  return movie.getVideoTrack().getFrameView();
}

InputClip::FrameView InputClip::seekAndView(int frameNumber) {
  if (!mMovie) return FrameView();
  return seekAndView(*mMovie, frameNumber);
}

FrameCache::Writer InputClip::seekAndWriter(movie::Movie& movie, int frameNumber) {
  if (!movie.seekToFrame(frameNumber, true)) return FrameCache::Writer();
  movie::VideoTrack::PlanesWriter planes = movie.getVideoTrack().writeFramePlanes();
  return FrameCache::Writer{planes.mWidth, planes.mHeight, std::move(planes.mWrite)};
}

FrameCache::Loaded InputClip::loadFrame(int index) {
  const int frameNumber = movieFrameOf(index);
  std::unique_lock<std::mutex> lock(mMutex, std::try_to_lock);
  if (!lock.owns_lock()) return loadThroughReader(frameNumber);
  if (!mMovie) return FrameView();
  // The movie stays locked, and on its frame, until the cache has the frame written: a movie's
  // decoded picture converts straight into the cache's planes, where the track's own planes
  // cost a pass of their own and a copy of 12 bytes a pixel (a quarter of a 1080p frame's load).
  FrameCache::Writer writer = seekAndWriter(*mMovie, frameNumber);
  return FrameCache::Loaded(std::move(writer),
                            std::make_shared<std::unique_lock<std::mutex>>(std::move(lock)));
}

FrameCache::Loaded InputClip::loadThroughReader(int frameNumber) {
  std::unique_ptr<movie::Movie> reader;
  int generation = 0;
  {
    std::lock_guard<std::mutex> lock(mReaders->mMutex);
    generation = mReaders->mGeneration;
    if (!mReaders->mSpare.empty()) {
      reader = std::move(mReaders->mSpare.back());
      mReaders->mSpare.pop_back();
    }
  }
  if (!reader) {
    // Cloned while nobody reads the movie; a movie opened meanwhile is the one cloned.
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mMovie) return FrameView();
    reader = cloneReader();
    if (!reader) return FrameView();
    std::lock_guard<std::mutex> readersLock(mReaders->mMutex);
    generation = mReaders->mGeneration;
  }
  FrameCache::Writer writer = seekAndWriter(*reader, frameNumber);
  // The hold gives the reader back once the cache has the frame written.
  std::shared_ptr<Readers> readers = mReaders;
  std::shared_ptr<movie::Movie> hold(
      reader.release(), [readers = std::move(readers), generation](movie::Movie* movie) {
        std::unique_ptr<movie::Movie> owned(movie);
        std::lock_guard<std::mutex> lock(readers->mMutex);
        if (readers->mGeneration == generation) readers->mSpare.push_back(std::move(owned));
      });
  FrameCache::Loaded loaded(std::move(writer), std::move(hold));
  if (loaded.isEmpty()) return FrameView();
  return loaded;
}

std::unique_ptr<movie::Movie> InputClip::cloneReader() {
  std::unique_ptr<movie::Movie> reader = mMovie->clone();
  // Each load that takes the reader has it alone, handed over under the readers' mutex, but the
  // loads run on whichever threads load.
  if (reader) reader->disableThreadCheck();
  return reader;
}

void InputClip::addReaders(int count) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mMovie) return;
  std::size_t spare = 0;
  {
    std::lock_guard<std::mutex> readersLock(mReaders->mMutex);
    spare = mReaders->mSpare.size();
  }
  std::vector<std::unique_ptr<movie::Movie>> made;
  for (std::size_t k = spare; k < static_cast<std::size_t>(std::max(0, count)); ++k) {
    std::unique_ptr<movie::Movie> reader = cloneReader();
    if (!reader) break;
    made.push_back(std::move(reader));
  }
  // The generation cannot change meanwhile: openMovie takes the clip's mutex too.
  std::lock_guard<std::mutex> readersLock(mReaders->mMutex);
  for (std::unique_ptr<movie::Movie>& reader : made) mReaders->mSpare.push_back(std::move(reader));
}

InputClip::FrameView InputClip::loadFrameUnlocked(int index) {
  return seekAndView(movieFrameOf(index));
}

const unsigned char* InputClip::decodeFrame(int index) {
  const int frameNumber = movieFrameOf(index);
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mMovie || !mMovie->seekToFrame(frameNumber, true)) return nullptr;
  return mMovie->getVideoTrack().getRgbData();
}

double InputClip::getPixelAspectRatio() const {
  exception::throwUnless(mMovie != nullptr, "input clip has no movie");
  return mMovie->getVideoTrack().getPixelAspectRatio();
}

movie::Movie& InputClip::getMovie() {
  exception::throwUnless(mMovie != nullptr, "input clip has no movie");
  return *mMovie;
}

const movie::Movie& InputClip::getMovie() const {
  exception::throwUnless(mMovie != nullptr, "input clip has no movie");
  return *mMovie;
}

void InputClip::setFrameCacheLimit(std::uint64_t limitBytes) { mFrameCache.setLimit(limitBytes); }

std::uint64_t InputClip::getFrameCacheLimit() const { return mFrameCache.getLimit(); }

bool InputClip::primeFrameCache(int first, int last) {
  // No frames to prime (a clip without frames asks for 0 to -1): nothing is read, as a render
  // without priming reads none of them either.
  if (last < first) return true;
  // The loader comes back however priming ends.
  struct LoaderRestorer {
    FrameCache& mCache;
    FrameCache::Loader mLoader;
    ~LoaderRestorer() { mCache.setLoader(mLoader); }
  } restorer{mFrameCache, mFrameCache.getLoader()};
  mFrameCache.setLoader([this](int index) { return loadFrameUnlocked(index); });

  std::shared_ptr<FrameImage> keepAlive;
  if (mFrameCache.getFrame(first, keepAlive).isEmpty()) return false;
  // Primed frames stay in use and are never evicted, so priming stops at the limit: beyond it
  // the cache would only grow.
  for (int index = first + 1; index <= last && !mFrameCache.isFull(); ++index) {
    if (mFrameCache.loadIntoCache(index).isEmpty()) return false;
  }
  return true;
}

void InputClip::purgeFrameCache() { mFrameCache.purge(true); }

void InputClip::openMovie(const std::string& fileName) {
  std::unique_ptr<movie::Movie> opened = movie::makeMovie(
      fileName,
      movie::TrackConfiguration::create(20 << 20, true, true, false, false, false), nullptr,
      nullptr);
  exception::throwUnless(opened != nullptr, "input clip cannot open movie " + fileName);
  std::vector<std::unique_ptr<movie::Movie>> oldReaders;
  opened->disableThreadCheck();
  std::lock_guard<std::mutex> lock(mMutex);
  mMovie = std::move(opened);
  mFrameWidth = mMovie->getVideoTrack().getWidth();
  mFrameHeight = mMovie->getVideoTrack().getHeight();
  for (geometry::region::Region& region : mActionRegions) region.correct();
  {
    std::lock_guard<std::mutex> readersLock(mReaders->mMutex);
    ++mReaders->mGeneration;
    oldReaders.swap(mReaders->mSpare);
  }
}

}  // namespace marquelle::core::render
