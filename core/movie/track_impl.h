#pragma once

// What every track of a movie file shares: the movie that owns it and the FFmpeg track it reads.
// Owned by its movie; used by the thread that uses the movie.

#include "core/ffmpeg/movie_track.h"
#include "core/movie/track.h"

namespace marquelle::core::movie {

class TrackImpl : public virtual Track {
 public:
  TrackImpl(Movie& movie, ffmpeg::MovieTrack& track) : mMovie(movie), mTrack(track) {}
  TrackImpl(const TrackImpl&) = delete;
  TrackImpl& operator=(const TrackImpl&) = delete;

  double getDuration() const override { return mTrack.getDuration(); }
  double getStartTime() const override { return 0.0; }
  Movie& getMovie() override { return mMovie; }
  const Movie& getMovie() const override { return mMovie; }
  int getTrackIndex() const override { return mTrack.getStreamIndex(); }

 protected:
  Movie& mMovie;
  ffmpeg::MovieTrack& mTrack;
};

}  // namespace marquelle::core::movie
