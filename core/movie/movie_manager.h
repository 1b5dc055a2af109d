#pragma once

// MovieManager: the one object through which the application's clip playback shows a movie. It
// owns a private copy of the movie, its video track and a video player, and turns every request
// (play, stop, seek, step, redraw, ranges, speed) into a command that runs, one after the other,
// on a command thread of its own. Frames reach the screen through a Canvas.
//
// Thread safety: one caller thread (the GUI thread) calls the public operations. The command
// thread owns every change of the movie, the player and the ranges; the player thread only hands
// frames to the canvas. The canvas is called on those two threads, never on the caller's. The
// facts the views ask for on every paint (duration, frame count, frame size) are cached at
// construction and answered without waiting. Operations that wait return once the command thread
// has run everything posted before them.

#include <memory>
#include <string>

#include "core/movie/track_configuration.h"
#include "core/movie/video_player.h"

namespace marquelle::core::movie {

class Movie;
class MovieManagerImpl;

class MovieManager {
 public:
  // Implemented by the application's movie player.
  class Canvas {
   public:
    // The data are the track's packed RGB image of width × height pixels, or null for an
    // empty frame; the canvas copies what it needs before it returns.
    virtual void draw(int frame, double frameTime, int width, int height,
                      const unsigned char* rgb, double pixelAspectRatio) = 0;

   protected:
    ~Canvas() = default;
  };
  using Ranges = VideoPlayer::Ranges;

  // Plays a copy of the movie, which is only read, on the command thread, while the constructor
  // waits.
  MovieManager(Movie& movie, const Ranges& ranges);
  // Opens the file; the track configurations (either may be null) are taken over. A file that
  // no movie can be made of throws here.
  MovieManager(const std::string& fileName, const Ranges& ranges,
               std::unique_ptr<TrackConfiguration> videoConfiguration,
               std::unique_ptr<TrackConfiguration> audioConfiguration);
  // As above, over every frame of the movie.
  MovieManager(const std::string& fileName,
               std::unique_ptr<TrackConfiguration> videoConfiguration,
               std::unique_ptr<TrackConfiguration> audioConfiguration);
  ~MovieManager();
  MovieManager(const MovieManager&) = delete;
  MovieManager& operator=(const MovieManager&) = delete;

  // Plays the stored ranges, or the given ones (the stored ranges stay, and only frames inside
  // them are drawn). Waits.
  void play();
  void play(const Ranges& ranges);
  void stop();  // waits
  void setSpeed(double speed);  // waits
  // Draws an empty frame of the movie's size on it at once. Waits.
  void setCanvas(Canvas* canvas);
  // The rest post their command and return at once. Of a burst of seeks, refreshes and steps
  // only the last one is carried out.
  void setRanges(const Ranges& ranges);
  void seek(int frame, bool flag, bool deliver);
  void refreshCurrentFrame();
  void stepForward();
  void deliverCurrentFrame();
  // Looks at the source again (an image sequence lists its files anew).
  void refresh();
  // Returns when every command posted so far is done.
  void wait();

  float getDuration() const;
  int getFrameCount() const;
  int getWidth() const;
  int getHeight() const;
  // The 1-based number of the frame nearest the time.
  int timeToFrame(double seconds) const;
  bool isPlaying() const;
  double getSpeed() const;
  std::string getFileName() const;
  std::string describe() const;
  std::string getFrameInfoText() const;

  // A copy of the movie of the kind the manager plays, owned by the caller.
  static std::unique_ptr<Movie> cloneMovie(const Movie& movie);

 private:
  std::unique_ptr<MovieManagerImpl> mImpl;
};

}  // namespace marquelle::core::movie
