#pragma once

// The movie manager's implementation (see movie_manager.h for its threads). The command queue's
// thread calls execute for every command in the order posted; all handlers run there. The player
// thread reads the ranges and the canvas through onPlayerFrame: the ranges change only after the
// player has been stopped, and the canvas is swapped atomically.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "core/movie/movie_manager.h"
#include "core/threads/command_queue.h"

namespace marquelle::core::movie {

class VideoTrack;

class MovieManagerImpl {
 public:
  using Canvas = MovieManager::Canvas;
  using Ranges = MovieManager::Ranges;

  // The file to open and the track configurations (either may be null), which the handler
  // takes over; posted only by the constructors, which wait for it. No member initialisers:
  // the default argument value-initialises it (null pointers), and a nested class with them
  // would not count as default-constructible inside this class.
  struct MovieConfigurationArgs {
    std::string mFileName;
    TrackConfiguration* mVideoConfiguration;
    TrackConfiguration* mAudioConfiguration;
  };
  struct SeekArgs {
    int mFrame = 0;
    bool mFlag = false;
    bool mDeliver = false;
  };
  // Commands that need no argument carry the first alternative.
  using Argument =
      std::variant<MovieConfigurationArgs, SeekArgs, Ranges, double, Canvas*, const Movie*>;
  using Queue = threads::CommandQueue<MovieManagerImpl, Argument>;
  using Command = Queue::Command;

  MovieManagerImpl(Movie& movie, const Ranges& ranges);
  MovieManagerImpl(const std::string& fileName, const Ranges* ranges,
                   std::unique_ptr<TrackConfiguration> videoConfiguration,
                   std::unique_ptr<TrackConfiguration> audioConfiguration);
  ~MovieManagerImpl();
  MovieManagerImpl(const MovieManagerImpl&) = delete;
  MovieManagerImpl& operator=(const MovieManagerImpl&) = delete;

  // Posts the command; waitForCommands returns when every posted command is done.
  void post(void (MovieManagerImpl::*handler)(const Argument&), Argument argument = {});
  void waitForCommands();

  float getDuration() const { return mDuration; }
  int getFrameCount() const { return mFrameCount; }
  int getWidth() const { return mWidth; }
  int getHeight() const { return mHeight; }
  int timeToFrame(double seconds) const;
  double frameToTime(int frame) const;
  bool isPlaying() const;
  double getSpeed() const;
  std::string getFileName() const;
  std::string describe() const;
  std::string getFrameInfoText() const;

  static std::unique_ptr<Movie> copyMovie(const Movie& movie);

  // Command handlers, all on the command thread.
  void handleConfigure(const Argument& argument);
  void handleMovie(const Argument& argument);
  void handleSetRanges(const Argument& argument);
  void handlePlay(const Argument& argument);
  void handlePlayStored(const Argument& argument);
  void handleStop(const Argument& argument);
  void handleSetSpeed(const Argument& argument);
  void handleSeek(const Argument& argument);
  void handleRefreshFrame(const Argument& argument);
  void handleStepForward(const Argument& argument);
  void handleSetCanvas(const Argument& argument);
  void handleDrawFrame(const Argument& argument);
  void handleRefreshSource(const Argument& argument);

 private:
  void probeMovie(const std::string& fileName);
  void cacheMovieInfo(Movie& movie);
  void startQueue(void (MovieManagerImpl::*handler)(const Argument&), Argument argument);
  void execute(const Command& command);
  static bool isSeekCommand(const Command& command);
  void useMovie(std::unique_ptr<Movie> movie);
  void seekTo(int frame, bool flag, bool deliver);
  bool isInRanges(int frame) const;
  void onPlayerFrame(int frame);
  void drawCurrentFrame();
  void drawEmptyFrame(int frame, double frameTime);

  std::atomic<Canvas*> mCanvas{nullptr};
  std::unique_ptr<Movie> mMovie;
  VideoTrack* mTrack = nullptr;
  std::unique_ptr<VideoPlayer> mPlayer;
  Ranges mRanges;
  std::unique_ptr<Queue> mQueue;
  float mDuration = 0.0f;
  int mFrameCount = 0;
  int mWidth = 0;
  int mHeight = 0;
  // The text of the first command that failed, which ended the command thread.
  mutable std::mutex mFailureMutex;
  std::string mFailure;
};

}  // namespace marquelle::core::movie
