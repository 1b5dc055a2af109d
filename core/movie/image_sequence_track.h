#pragma once

// The video track of an image-sequence movie: one image file per frame, read through the
// scene-graph image plug-ins, handed out as packed 8-bit RGB and as three float planes.
//
// The track is meant for one thread: the first thread that reads or positions it becomes its
// owner and any other one is refused ("image movie accessed by competing threads "), unless the
// owning movie switched the check off, after which the users must serialise themselves. mMutex
// guards the file list and the reading of a frame; while holding it the track takes the image
// file mutex, never the other way round.

#include <atomic>
#include <memory>
#include <mutex>
#include <osg/Image>
#include <osg/ref_ptr>
#include <string>
#include <thread>
#include <vector>

#include "core/image/image.h"
#include "core/movie/file_type.h"
#include "core/movie/video_descriptor.h"
#include "core/movie/video_track.h"

namespace marquelle::core::movie {

// The names among those given whose last component carries a frame number within [first, last]
// (a negative last has no upper bound) not carried by a name kept before, and which one of the
// image types accepts; unchanged and in the same order.
std::vector<std::string> selectImageFiles(const std::vector<std::string>& names,
                                          const std::vector<FileType>& imageTypes, int first,
                                          int last);
// The image files of a numbered-file pattern in a directory, ascending by frame number.
std::vector<std::string> findImageSequenceFiles(const std::string& directory,
                                                const std::string& spec, int first, int last);
// The numbered image files of a directory, in the order the directory lists them.
std::vector<std::string> findImageFiles(const std::string& directory);

class ImageSequenceTrack : public VideoTrack {
 public:
  // The first image of a sequence that reads, as a track last read it: its name in the list and
  // its size. The frame size comes from it, so that a sequence whose first files are damaged
  // still has the size of its pictures (the validation then finds the damaged frames). A clone's
  // track takes its frame size from the source's, and reads the image itself only when a picture
  // is asked for before the first frame: clones are made for other threads, and the image
  // plug-ins read one file at a time in the whole process.
  struct FirstImage {
    std::string mName;  // empty when the track read no first image
    int mWidth = 0;
    int mHeight = 0;
  };

  // Over a list of image files, named exactly as given.
  ImageSequenceTrack(Movie& movie, const std::vector<std::string>& fileNames);
  // Over the files of a directory that match a numbered-file pattern.
  ImageSequenceTrack(Movie& movie, const std::string& directory, const std::string& fileSpec);
  // The same with the video properties given (a directory movie's side file): the state that
  // setVideoDescriptor leaves after construction, with the first image read once, not twice.
  ImageSequenceTrack(Movie& movie, const std::string& directory, const std::string& fileSpec,
                     const VideoDescriptor& descriptor);
  // A clone's track, as the two above, with the source's first image (see FirstImage). Where the
  // list no longer holds that image, or the source read none, the first image that reads is read.
  ImageSequenceTrack(Movie& movie, const std::vector<std::string>& fileNames,
                     const FirstImage& first);
  ImageSequenceTrack(Movie& movie, const std::string& directory, const std::string& fileSpec,
                     const VideoDescriptor& descriptor, const FirstImage& first);
  ~ImageSequenceTrack() override;
  ImageSequenceTrack(const ImageSequenceTrack&) = delete;
  ImageSequenceTrack& operator=(const ImageSequenceTrack&) = delete;

  // Lists a directory sequence again; either kind starts again before its first frame.
  void refresh();
  // Stores the descriptor; the frame size then follows the first image again (without images the
  // descriptor's own size stands, with its frame aspect).
  void setVideoDescriptor(const VideoDescriptor& descriptor);
  VideoDescriptor getVideoDescriptor() const;
  std::string getDirectory() const { return mDirectory; }
  std::vector<std::string> getFileNames();
  FirstImage getFirstImage() const;
  void disableThreadCheck() { mCheckThreads = false; }

  // Track
  double getDuration() const override;
  double getStartTime() const override { return 0.0; }
  Movie& getMovie() override { return mMovie; }
  const Movie& getMovie() const override { return mMovie; }
  int getTrackIndex() const override { return 0; }

  // VideoTrack
  void resetDecoder() override {}
  int getFrameCount() override;
  int getNextFrame() override;
  // Whether the file of the frame the last getNextFrame moved to could be read (else the frame
  // shows the placeholder).
  bool isCurrentFrameReadable() const { return mCurrentReadable; }
  void interrupt() override {}
  int getFrameNumber() override;
  double getFrameTime() override;
  double getTimeOfFrame(int frame) override;
  double getSeekTimeOfFrame(int frame) override;
  int getFrameAtTime(double seconds) override;
  int getWidth() const override { return mVideoDescriptor.mFrameWidth; }
  int getHeight() const override { return mVideoDescriptor.mFrameHeight; }
  double getPixelAspectRatio() const override { return mVideoDescriptor.mPixelAspectRatio; }
  double getFrameRate() const override { return mVideoDescriptor.mFrameRate; }
  int getBitRate() const override { return 0; }
  int getPixelFormat() const override;
  double getQuality() const override { return 1.0; }
  FrameInfo getFrameInfo() override;
  bool seekToFrame(int frame, bool flushTracks) override;
  bool seekToTime(double seconds, bool flushTracks) override;
  const unsigned char* getRgbData() override;
  float* getRedPlane() override { return getPlane(0); }
  float* getGreenPlane() override { return getPlane(1); }
  float* getBluePlane() override { return getPlane(2); }
  FrameView getFrameView() override;
  FrameView getSquarePixelFrameView() override { return getFrameView(); }
  std::string describe() override { return std::string(); }
  int getDecodeDelay() override { return 0; }
  bool isQueueEmpty() override { return true; }

 private:
  std::string pathOf(const std::string& name) const;
  // Reads one file into mImage (and mSource for deep images); false when it cannot be read.
  bool loadImage(const std::string& name);
  bool loadCurrentFrame();
  // Under mMutex: the first image, or where the source's stands in for it, the source's size.
  void takeFirstImage(const FirstImage* source);
  // Under mMutex: reads the files in order up to the first that reads, which sets the frame size
  // and becomes the first image; false when none reads (the frame size is then left alone).
  bool loadFirstReadableImage();
  // Under mMutex: reads the first image a clone has not read yet.
  void readPendingFirstImage();
  void makePlaceholder();
  void consumePendingSeek();
  void checkThread();
  float* getPlane(int index);
  void setDimensions(int width, int height);

  Movie& mMovie;
  std::string mDirectory;
  std::vector<std::string> mFileNames;
  std::string mFileSpec;
  VideoDescriptor mVideoDescriptor;
  int mCurrentIndex = -1;
  int mPendingIndex = -1;
  // The current frame as 8-bit RGB, top row first, or the placeholder.
  osg::ref_ptr<osg::Image> mImage;
  // The current frame at its full depth (channels wider than 8 bits), top row first; null when
  // mImage holds all there is.
  osg::ref_ptr<osg::Image> mSource;
  std::unique_ptr<image::Image<float, 3>> mPlanes;
  bool mPlanesValid = false;
  FirstImage mFirstImage;
  // A clone stands before its first frame on the first image, which it has not read yet.
  bool mFirstImagePending = false;
  bool mCurrentReadable = false;
  // Atomic, so that the check itself is sound when a second thread does come in.
  std::atomic<bool> mCheckThreads{true};
  std::atomic<std::thread::id> mOwnerThread{};  // the default id while no thread owns the track
  mutable std::mutex mMutex;
};

}  // namespace marquelle::core::movie
