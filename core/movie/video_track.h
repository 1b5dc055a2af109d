#pragma once

// The video track of a movie: hands out the current frame as planar float RGB (three planes of
// width × height floats, values 0 to 1, top row first) and positions on frames numbered from 1.
//
// A track is used by one thread at a time, the thread that uses its movie. The planes and views it
// hands out stay valid until the next call that changes the current frame.

#include <functional>
#include <string>

#include "core/image/image.h"
#include "core/image/image_view.h"
#include "core/movie/frame_info.h"
#include "core/movie/track.h"

namespace marquelle::core::movie {

class VideoTrack : public virtual Track {
 public:
  using FrameView = image::ImageView<float, 3>;

  // Forgets the decoder's current frame, time stamps and pending packet data.
  virtual void resetDecoder() = 0;
  virtual int getFrameCount() = 0;
  // Makes the next frame current and returns its number; 0 or less when none could be produced.
  virtual int getNextFrame() = 0;
  // Wakes a thread that waits for a packet of this track.
  virtual void interrupt() = 0;
  // The current frame's number; 0 or less before the first.
  virtual int getFrameNumber() = 0;
  virtual double getFrameTime() = 0;  // seconds
  virtual double getTimeOfFrame(int frame) = 0;
  // The time from which seeking reaches the frame.
  virtual double getSeekTimeOfFrame(int frame) = 0;
  virtual int getFrameAtTime(double seconds) = 0;
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  virtual double getPixelAspectRatio() const = 0;
  virtual double getFrameRate() const = 0;
  virtual int getBitRate() const = 0;
  virtual int getPixelFormat() const = 0;
  virtual double getQuality() const = 0;
  virtual FrameInfo getFrameInfo() = 0;
  virtual bool seekToFrame(int frame, bool flushTracks) = 0;
  virtual bool seekToTime(double seconds, bool flushTracks) = 0;
  // The current frame as packed 8-bit RGB.
  virtual const unsigned char* getRgbData() = 0;
  virtual float* getRedPlane() = 0;
  virtual float* getGreenPlane() = 0;
  virtual float* getBluePlane() = 0;
  virtual FrameView getFrameView() = 0;
  // The current frame resampled to square pixels where the pixel aspect ratio asks for it.
  virtual FrameView getSquarePixelFrameView() = 0;
  // Resamples the current frame bilinearly into an image of any size.
  virtual void copyFrameTo(image::Image<float, 3>& image);
  // The current frame's planes into picture, as picture.assign(getFrameView()) makes them (its
  // pixels reused when the sizes agree); a track may make them there straight from its decoded
  // picture, without its own planes between.
  virtual void copyFramePlanesTo(image::Image<float, 3>& picture);
  // The size of the planes copyFramePlanesTo would write now, and what writes them into a view
  // of that size, called before the track moves on: a track may make them there straight from
  // its decoded picture, where the planes of getFrameView would be made only to be copied.
  struct PlanesWriter {
    int mWidth = 0;
    int mHeight = 0;
    std::function<void(const image::ImageView<float, 3>& into)> mWrite;
  };
  virtual PlanesWriter writeFramePlanes();
  // Writes the planes copyFramePlanesTo would write now into its picture when called, on any
  // thread and whatever the track did meanwhile.
  using HeldPlanes = std::function<void(image::Image<float, 3>& picture)>;
  // The current frame held apart from the track: a track of decoded pictures keeps a reference to
  // the picture and leaves its conversion to the call, so that the caller can hand the track to
  // another thread first; any other track makes the planes at once.
  virtual HeldPlanes holdFramePlanes();
  virtual std::string describe() = 0;
  // 1 when the coded stream has bidirectional frames, so that seeking starts one frame earlier.
  virtual int getDecodeDelay() = 0;
  virtual bool isQueueEmpty() = 0;
};

}  // namespace marquelle::core::movie
