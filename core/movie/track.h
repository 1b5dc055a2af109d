#pragma once

// One track of a movie. A track belongs to its movie and is used by the thread that uses the
// movie (see Movie).

namespace marquelle::core::movie {

class Movie;

class Track {
 public:
  virtual ~Track() = default;

  virtual double getDuration() const = 0;   // seconds
  virtual double getStartTime() const = 0;  // seconds
  virtual Movie& getMovie() = 0;
  virtual const Movie& getMovie() const = 0;
  virtual int getTrackIndex() const = 0;  // in its container
};

}  // namespace marquelle::core::movie
