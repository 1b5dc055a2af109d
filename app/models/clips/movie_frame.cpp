/*
 * Loads one clip row at a time: setIndex moves the clip's shared movie, then stores the picture,
 * time, aspect ratio and key flag that the getters later return without decoding. Size and frame
 * number are instead asked of the clip on each call.
 */
#include "app/models/clips/movie_frame.h"

#include "app/models/clips/frame_image.h"
#include "app/models/clips/video_clip.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"

namespace marquelle::app::models {

MovieFrame::MovieFrame(VideoClip& clip, int index) : mClip(clip) { setIndex(index); }

void MovieFrame::setIndex(int index) {
  // The index is recorded before loading, so repeating a row whose load failed does not retry it.
  // An index of -1 matches the initial value and loads nothing.
  if (index == mIndex) return;
  mIndex = index;
  core::movie::Movie* movie = mClip.getMovie();
  if (!movie || !mClip.positionMovie(index, true)) {
    mImage = nullptr;
    // The track's aspect ratio survives a failed positioning; 1.0 applies only without a movie.
    mPixelAspectRatio = movie ? movie->getVideoTrack().getPixelAspectRatio() : 1.0;
    mTime = 0.0;
    mKeyFrame = false;
    return;
  }
  core::movie::VideoTrack& track = movie->getVideoTrack();
  mPixelAspectRatio = track.getPixelAspectRatio();
  mTime = track.getFrameTime();
  mKeyFrame = track.getFrameInfo().mKeyframe;
  const unsigned char* rgb = nullptr;
  try {
    rgb = track.getRgbData();
  } catch (const core::exception::Exception&) {
    // Nothing decoded yet at this position: decode once more before giving up on the picture.
    try {
      if (movie->decodeNextFrame()) rgb = track.getRgbData();
    } catch (const core::exception::Exception&) {
      // A null pointer still reaches makeFrameImage, so failed decoding does not throw from here.
      rgb = nullptr;
    }
  }
  mImage = makeFrameImage(track.getWidth(), track.getHeight(), rgb);
}

void MovieFrame::getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio,
                              int& frameNumber, double& time, bool& keyFrame) {
  image = mImage;
  pixelAspectRatio = mPixelAspectRatio;
  frameNumber = getFrameNumber();
  time = mTime;
  keyFrame = mKeyFrame;
}

double MovieFrame::getWidth() { return mClip.getFrameWidth(); }

double MovieFrame::getHeight() { return mClip.getFrameHeight(); }

// A row whose source index is 6 reports frame number 7.
int MovieFrame::getFrameNumber() { return mClip.getSourceFrameIndex(mIndex) + 1; }

}  // namespace marquelle::app::models
