#pragma once

// What gives an active element (active.h) its behaviour: a table from event type to handler
// function, and possibly a controller (controller.h) that many sinks share. Every handler answers
// with a Result, the set of flags that steers the element, the event handler (event_handler.h)
// and the callers. The four kinds of sink the toolkit offers are in event_sinks.h.
//
// Ownership: reference counted; a sink holds a reference on its controller, an element on each of
// its sinks. Threads: GUI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include "app/osggui/event.h"

namespace marquelle::app::osggui {

class Active;
class Controller;

class EventSink : public osg::Referenced {
 public:
  // A set of flags in 64 bits (two 32-bit words); the default has none.
  class Result {
   public:
    enum Flag : std::uint64_t {
      CAPTURE = 0x01,  // the element receives the following pointer events first
      FOCUS = 0x02,    // the element takes or keeps the focus (keys, resize, scroll)
      CONSUME = 0x04,  // a pointer event for the captured element goes no further
      HANDLED = 0x08,  // handled; the element's further sinks still see the event
      DONE = 0x10,     // handled; no further sink of the element sees it
      ANIMATE = 0x20,  // the scene needs continuous updates while this is set
    };

    constexpr Result() = default;

    static constexpr Result capture() { return Result(CAPTURE); }
    static constexpr Result focus() { return Result(FOCUS); }
    static constexpr Result consume() { return Result(CONSUME); }
    static constexpr Result handled() { return Result(HANDLED); }
    static constexpr Result done() { return Result(DONE); }
    static constexpr Result animate() { return Result(ANIMATE); }

    // Union and removal, in place; also with a raw value given as its low and high word.
    Result& add(const Result& other) {
      mBits |= other.mBits;
      return *this;
    }
    Result& add(std::uint32_t low, std::uint32_t high) { return add(fromWords(low, high)); }
    Result& remove(const Result& other) {
      mBits &= ~other.mBits;
      return *this;
    }
    Result& remove(std::uint32_t low, std::uint32_t high) { return remove(fromWords(low, high)); }
    Result& operator|=(const Result& other) { return add(other); }
    friend constexpr Result operator|(Result a, Result b) { return Result(a.mBits | b.mBits); }

    bool hasCapture() const { return mBits & CAPTURE; }
    bool hasFocus() const { return mBits & FOCUS; }
    bool hasConsume() const { return mBits & CONSUME; }
    bool hasHandled() const { return mBits & HANDLED; }
    bool hasDone() const { return mBits & DONE; }
    bool hasAnimate() const { return mBits & ANIMATE; }
    // Any flag but FOCUS: FOCUS alone does not make an event handled.
    bool isHandled() const { return (mBits & ~std::uint64_t{FOCUS}) != 0; }
    bool isEmpty() const { return mBits == 0; }
    std::uint64_t getBits() const { return mBits; }

    // "0x" and the value in hexadecimal, for diagnostics: "0x35".
    std::string toString() const;

    friend bool operator==(const Result& a, const Result& b) { return a.mBits == b.mBits; }
    friend bool operator!=(const Result& a, const Result& b) { return a.mBits != b.mBits; }

   private:
    constexpr explicit Result(std::uint64_t bits) : mBits(bits) {}
    static Result fromWords(std::uint32_t low, std::uint32_t high) {
      return Result((std::uint64_t{high} << 32) | low);
    }

    std::uint64_t mBits = 0;
  };

  // The element may be none (a controller reached directly by the event handler).
  using Handler = std::function<Result(Active*, const Event&)>;

  // Takes a reference on the controller, which may be none.
  explicit EventSink(Controller* controller = nullptr);

  // Replaces any handler registered before for the type.
  void setHandler(int type, Handler handler);

  // The handler for the event's type, asked only when the controller's filter accepts, united
  // with the controller's own dispatch; empty without a handler (the controller is then not
  // asked either).
  Result dispatch(Active* element, const Event& event);

  Controller* getController() const { return mController.get(); }

 protected:
  ~EventSink() override;
  void setControllerMember(Controller* controller);

 private:
  std::map<int, Handler> mHandlers;
  osg::ref_ptr<Controller> mController;
};

std::ostream& operator<<(std::ostream& out, const EventSink::Result& result);

}  // namespace marquelle::app::osggui
