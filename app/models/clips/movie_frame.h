#pragma once

// MovieFrame: the one frame object of a stored clip (VideoClip::getFrame), moved from row to row
// and decoding its picture from the clip's movie when it moves. Not to be confused with
// MoviePlayer::MovieFrame (movie_player.h), the movie player's current frame.
//
// Owned by its clip and used on the clip's thread only; it has no lock. Its width and height are
// the clip's frame size, its frame number the row's source frame index + 1.

#include "app/models/clips/frame.h"

namespace marquelle::app::models {

class VideoClip;

class MovieFrame : public Frame {
 public:
  // Loads the row.
  MovieFrame(VideoClip& clip, int index);

  // Loads the row unless it is the one shown: positions the clip's movie there exactly and takes
  // a copy of its picture (mid grey when the track has no readable data); a movie that cannot be
  // positioned leaves no image, time 0 and no key frame.
  void setIndex(int index);
  int getIndex() const { return mIndex; }

  void getFrameData(osg::ref_ptr<osg::Image>& image, double& pixelAspectRatio, int& frameNumber,
                    double& time, bool& keyFrame) override;
  osg::ref_ptr<osg::Image> getImage() override { return mImage; }
  double getWidth() override;
  double getHeight() override;
  double getPixelAspectRatio() override { return mPixelAspectRatio; }
  int getFrameNumber() override;
  double getTime() override { return mTime; }
  bool isKeyFrame() override { return mKeyFrame; }

 private:
  VideoClip& mClip;
  int mIndex = -1;
  double mTime = 0.0;
  double mPixelAspectRatio = 1.0;
  bool mKeyFrame = false;
  osg::ref_ptr<osg::Image> mImage;
};

}  // namespace marquelle::app::models
