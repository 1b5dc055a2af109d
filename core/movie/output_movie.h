#pragma once

// The one writer through which rendered and converted frames leave the program: either a
// numbered image sequence in a directory (one file per frame, written through the scene-graph
// image plug-ins, the format chosen by the extension of the file pattern) or, when the
// configuration has no file pattern, one movie file encoded through FFmpeg.
//
// An output movie is made for one render or write run, owned by the thread that writes the run's
// frames and destroyed when the run ends or is cancelled; destroying it finishes a movie file.
// Image files are encoded through image_file_plugins.h, which takes the process-wide image-file
// lock where a plug-in needs it; writeImageViewFile may run on several threads at once, beside
// one another and beside getFramesWritten.

#include <atomic>
#include <memory>
#include <osg/Image>
#include <osg/ref_ptr>
#include <ostream>
#include <string>
#include <vector>

#include "core/image/image_view.h"

namespace marquelle::core::ffmpeg {
class OutputMovie;
}

namespace marquelle::core::movie {

class OutputMovie {
 public:
  struct Configuration {
    Configuration() = default;
    Configuration(int width, int height) : mFrameWidth(width), mFrameHeight(height) {}

    double mFrameRate = 20.0;  // frames per second of a movie file
    int mFrameWidth = 0;
    int mFrameHeight = 0;
    int mBitRate = 40000;
    int mGroupOfPicturesSize = 0;  // frames between forced keyframes of a movie file
    int mMaxBFrames = 1;
    // printf-style pattern of the image file names; empty selects a movie file
    std::string mFileSpec = "frame-%d.tif";
    // Threads that may encode one large image file together (the render's own threads)
    int mEncodingThreads = 1;
  };

  // Rendered frames: three float planes, top row first, values nominally 0 to 1.
  using View = image::ImageView<const float, 3>;

  // fileName is the output directory of an image sequence (created when missing, with every
  // missing folder above it) or the path of the movie file. Throws core::exception::Exception
  // unless the configuration has a positive frame size, "failed to create output clip directory"
  // with the quoted name (and the system's reason) when the directory cannot be made, and
  // whatever the movie file's opening throws.
  OutputMovie(const std::string& fileName, const Configuration& configuration);
  ~OutputMovie();
  OutputMovie(const OutputMovie&) = delete;
  OutputMovie& operator=(const OutputMovie&) = delete;

  const std::string& getFileName() const { return mFileName; }
  const std::string& getFileSpec() const { return mConfiguration.mFileSpec; }
  const Configuration& getConfiguration() const { return mConfiguration; }
  // Image files written so far, failed attempts included; a movie file counts its own frames.
  int getFramesWritten() const { return mFramesWritten.load(); }
  // Whether the frames go into image files (else into one movie file).
  bool writesImageFiles() const { return !mMovie; }

  // One frame as an 8-bit RGB image of the frame size. An image file is named after the frame
  // number when it is 1 or more, else after the count of files written; a movie file takes its
  // frames in call order.
  void writeFrame(const osg::Image* image, int frameNumber);
  // One rendered frame of the frame size; values are clamped to 0 … 1 and rounded to 8 bits.
  void writeImageView(const View& view, int frameNumber);
  // The same for image files only (the frame number 1 or more), converting into an image of its
  // own: callable from several threads at once.
  void writeImageViewFile(const View& view, int frameNumber);

  // The path of the image file for the frame number: directory / formatString(spec, number).
  std::string imageFilePath(int number) const;

 private:
  void writeImageFile(const osg::Image& image, int frameNumber);
  void requireFrameSize(int width, int height, const char* what) const;

  std::string mFileName;
  Configuration mConfiguration;
  std::atomic<int> mFramesWritten{0};
  std::unique_ptr<ffmpeg::OutputMovie> mMovie;
  std::vector<unsigned char> mRgbBuffer;  // packed RGB, top row first; movie file only
  osg::ref_ptr<osg::Image> mImage;        // GL_RGB bytes, bottom row first; image sequence only
};

std::ostream& operator<<(std::ostream& out, const OutputMovie::Configuration& configuration);

// The 8-bit value of a float channel: trunc(v × 255 + 0.5) after clamping to 0 … 1; NaN gives 0.
unsigned char toByte(float value);

using OutputMoviePtr = std::unique_ptr<OutputMovie>;

// The run's writer is held by one pointer that these set, clear and forward to; the forwarding
// ones throw core::exception::Exception "no output movie" when the pointer holds none.
void createOutputMovie(OutputMoviePtr& movie, const std::string& fileName,
                       const OutputMovie::Configuration& configuration);
// Deletes the held output movie (finishing a movie file) and clears the pointer.
void destroyOutputMovie(OutputMoviePtr& movie);
std::string getFileName(const OutputMoviePtr& movie);
std::string getFileSpec(const OutputMoviePtr& movie);
void writeFrame(const OutputMoviePtr& movie, const osg::Image* image, int frameNumber);
void writeImageView(const OutputMoviePtr& movie, const OutputMovie::View& view, int frameNumber);

}  // namespace marquelle::core::movie
