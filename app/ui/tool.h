#pragma once

// One of the mutually exclusive tools of a view (pointer, move, tilt, zoom, ...). A tool set
// (tool_set.h) shows each tool as a checkable tool-bar button, keeps exactly one of them active and
// gives the view the active tool's cursor. Tools are held by shared pointers; GUI thread only.

namespace marquelle::app::ui {

class Tool {
public:
  Tool() = default;
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;
  virtual ~Tool() = default;

  virtual void setActive(bool active) { mActive = active; }
  // Whether the tool can be used now; a derived tool typically asks its view.
  virtual bool isEnabled() const { return true; }
  virtual bool isActive() const { return mActive; }

private:
  bool mActive = false;
};

}  // namespace marquelle::app::ui
