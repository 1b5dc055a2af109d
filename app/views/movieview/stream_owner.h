#pragma once

// What the stream overlay (stream_viewer.h) asks of the view it draws in: a redraw of the
// owner's scene and the event handler through which its in-scene shapes receive the pointer.
// The frame view (movie_viewer.h) is the one owner. GUI thread only.

namespace marquelle::app::osggui {
class EventHandler;
}

namespace marquelle::app::views {

class StreamOwner {
 public:
  virtual ~StreamOwner() = default;
  virtual void requestRedraw() = 0;
  virtual osggui::EventHandler* getEventHandler() = 0;
};

}  // namespace marquelle::app::views
