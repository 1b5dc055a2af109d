#include "app/models/clips/movie_player.h"

#include "app/models/clips/frame_image.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/video_clip.h"
#include "core/movie/movie.h"
#include "core/movie/video_player.h"

namespace marquelle::app::models {
namespace {

core::movie::MovieManager::Ranges rangesOf(const core::sequence::Sequence& sequence) {
  return core::movie::VideoPlayer::rangesFromSequence(sequence, 1);
}

}  // namespace

// The player's frame.

void MoviePlayer::MovieFrame::getFrameData(osg::ref_ptr<osg::Image>& image,
                                           double& pixelAspectRatio, int& frameNumber,
                                           double& time, bool& keyFrame) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  image = mImage;
  pixelAspectRatio = mPixelAspectRatio;
  frameNumber = mFrameNumber;
  time = mTime;
  keyFrame = mKeyFrame;
}

osg::ref_ptr<osg::Image> MoviePlayer::MovieFrame::getImage() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mImage;
}

double MoviePlayer::MovieFrame::getWidth() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mImage ? mImage->s() : 0.0;
}

double MoviePlayer::MovieFrame::getHeight() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mImage ? mImage->t() : 0.0;
}

double MoviePlayer::MovieFrame::getPixelAspectRatio() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mPixelAspectRatio;
}

int MoviePlayer::MovieFrame::getFrameNumber() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mFrameNumber;
}

double MoviePlayer::MovieFrame::getTime() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mTime;
}

bool MoviePlayer::MovieFrame::isKeyFrame() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mKeyFrame;
}

std::unique_ptr<Frame> MoviePlayer::MovieFrame::clone() {
  // The values and the corners of one picture, not of two.
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return Frame::clone();
}

void MoviePlayer::MovieFrame::setPicture(const osg::ref_ptr<osg::Image>& image, int frameNumber,
                                         double time, double pixelAspectRatio, bool keyFrame) {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mImage = image;
  mFrameNumber = frameNumber;
  mTime = time;
  mPixelAspectRatio = pixelAspectRatio;
  mKeyFrame = keyFrame;
  mValid = true;
}

bool MoviePlayer::MovieFrame::isValid() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mValid;
}

void MoviePlayer::MovieFrame::releaseImage() {
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mImage = nullptr;
}

// The player.

MoviePlayer::MoviePlayer(VideoClip& clip)
    : mClip(clip),
      mManager(std::make_unique<core::movie::MovieManager>(*clip.getMovie(),
                                                           rangesOf(clip.getFrameSequence()))),
      mSequence(clip.getFrameSequence()) {}

MoviePlayer::~MoviePlayer() {
  // The manager's threads draw into the frame and ask the manager: they stop, and the manager
  // goes, before any member does. A draw that comes while the manager ends its threads (the end
  // of a run) does nothing.
  try {
    mManager->stop();
  } catch (const std::exception&) {
    // A command thread that failed has ended: it draws no more.
  }
  {
    std::lock_guard<std::mutex> lock(mDrawMutex);
    mClosed = true;
  }
  mManager.reset();
  mFrame.releaseImage();
}

void MoviePlayer::initialise() {
  mManager->setCanvas(this);
  if (mManager->getFrameCount() != 0) {
    seekTo(0, true, false, false);
    mManager->deliverCurrentFrame();
  }
  mManager->wait();
}

void MoviePlayer::play() {
  resynchronise();
  mManager->play();
}

void MoviePlayer::stop() {
  mManager->stop();
  // No frame need follow a stop, so the player announces it itself: views that turn themselves
  // off while playing would otherwise stay off. Under the draw lock, a draw that read the
  // playing state before the stop has finished, and later draws find the state already
  // announced. The announcement is posted, not made here, so that it reaches the receivers after
  // what draws queued for them before the stop.
  bool wasPlaying = false;
  {
    std::lock_guard<std::mutex> lock(mDrawMutex);
    wasPlaying = mLastPlaying.exchange(false);
  }
  if (wasPlaying) {
    QMetaObject::invokeMethod(this, [this] { emit playing(false); }, Qt::QueuedConnection);
  }
}

void MoviePlayer::stepForward() {
  resynchronise();
  mManager->stepForward();
  mManager->wait();
}

bool MoviePlayer::advance() {
  if (showCachedFrame(mCurrentIndex + 1)) {
    emit frameChanged(mCurrentIndex);
    return true;
  }
  resynchronise();
  mManager->deliverCurrentFrame();
  return true;
}

void MoviePlayer::beginScrub() { mScrubbing = true; }

void MoviePlayer::endScrub() {
  mScrubbing = false;
  emit frameChanged(mCurrentIndex);
}

bool MoviePlayer::isScrubbing() { return mScrubbing; }

double MoviePlayer::getDuration() { return mManager->getDuration(); }

int MoviePlayer::getFrameCount() { return mClip.getFrameCount(); }

int MoviePlayer::getFrameIndexAt(double seconds) {
  return mClip.getFrameSequence().indexOf(mManager->timeToFrame(seconds) - 1);
}

double MoviePlayer::getFrameTime(int index) {
  const int value = mClip.getFrameSequence().valueAt(index);
  const int frames = mManager->getFrameCount();
  if (frames <= 0) return 0.0;
  return static_cast<double>(value) / frames * mManager->getDuration();
}

bool MoviePlayer::isPlaying() { return mManager->isPlaying(); }

void MoviePlayer::seek(int index, bool exact, bool wait) {
  if (showCachedFrame(index)) {
    emit frameChanged(mCurrentIndex);
    return;
  }
  if (exact) mAwaitedIndex = index;
  seekTo(index, exact, true, wait);
  mAwaitedIndex = -1;
}

Frame* MoviePlayer::getFrame() { return mFrame.isValid() ? &mFrame : nullptr; }

VideoClipModel* MoviePlayer::getClip() { return &mClip; }

void MoviePlayer::updateFrameSequence(const core::sequence::Sequence& sequence) {
  {
    std::lock_guard<std::mutex> lock(mSequenceMutex);
    mSequence = sequence;
  }
  mManager->setRanges(rangesOf(sequence));
  const std::optional<int> shown = sequence.findIndex(mFrame.getFrameNumber() - 1);
  const int current = mCurrentIndex;
  if (shown && *shown == current) return;
  const int count = mClip.getFrameCount();
  if (current >= 0 && current < count) {
    seek(current, true, false);
  } else if (current < 0 && count > 0) {
    seek(0, true, false);
  } else if (current >= count && count >= 1) {
    seek(count - 1, true, false);
  }
}

void MoviePlayer::reloadMovie() { mManager->refresh(); }

void MoviePlayer::draw(int frame, double frameTime, int width, int height,
                       const unsigned char* rgb, double pixelAspectRatio) {
  std::lock_guard<std::mutex> lock(mDrawMutex);
  if (mClosed) return;
  if (frame > 0 && rgb) {
    const std::optional<int> row = rowOfFrame(frame);
    if (row) mCurrentIndex = *row;
    // The pixels are the decoder's until draw returns: the frame gets a copy.
    mFrame.setPicture(makeFrameImage(width, height, rgb), frame, frameTime, pixelAspectRatio,
                      false);
    const int awaited = mAwaitedIndex;
    if (awaited == -1 || (row && awaited == *row)) {
      mAwaitedIndex = -1;
      announceFrameDrawn(mCurrentIndex);
    }
  }
  const bool playingNow = mManager->isPlaying();
  if (mLastPlaying.exchange(playingNow) != playingNow) announcePlaying(playingNow);
}

void MoviePlayer::announceFrameDrawn(int index) { emit frameChanged(index); }

void MoviePlayer::announcePlaying(bool playingNow) { emit playing(playingNow); }

bool MoviePlayer::showCachedFrame(int index) {
  // The movie's location alone, not the clip's image key: image sequences are never found here.
  const std::string key = mClip.getMovie()->getFileName();
  const int frameNumber = mClip.getSourceFrameIndex(index) + 1;
  osg::ref_ptr<osg::Image> image;
  float pixelAspectRatio = 1.0f;
  bool keyFrame = false;
  mShowingCachedFrame =
      ImageRegistry::findImage(key, frameNumber, image, pixelAspectRatio, keyFrame);
  if (!mShowingCachedFrame) return false;
  mCurrentIndex = index;
  const int frames = mManager->getFrameCount();
  // The start of the frame, as getFrameTime and the decoded frames give it.
  const double time =
      frames > 0 ? static_cast<double>(frameNumber - 1) / frames * mManager->getDuration() : 0.0;
  mFrame.setPicture(image, frameNumber, time, pixelAspectRatio, keyFrame);
  return true;
}

void MoviePlayer::resynchronise() {
  if (!mShowingCachedFrame) return;
  const int current = mCurrentIndex;
  seekTo(current < 0 ? 0 : current, true, true, true);
  mShowingCachedFrame = false;
}

void MoviePlayer::seekTo(int index, bool exact, bool deliver, bool wait) {
  const std::optional<int> value = mClip.getFrameSequence().findValue(index);
  if (!value) return;
  mManager->seek(*value + 1, exact, deliver);
  if (wait) mManager->wait();
}

std::optional<int> MoviePlayer::rowOfFrame(int frameNumber) {
  std::lock_guard<std::mutex> lock(mSequenceMutex);
  return mSequence.findIndex(frameNumber - 1);
}

}  // namespace marquelle::app::models
