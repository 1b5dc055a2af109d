#pragma once

// The text labels of frame miniatures: TextDecorator makes, for each frame, a text node placed
// at an edge of the frame's picture, whose own update callback asks the decorator's text function
// again at every update traversal, so a miniature reused for another frame number shows its new
// label without being rebuilt. TextFrameDecorator labels a frame by its number in white;
// FrameNumberDecorator's label is the source frame number of that row of a clip, counted from 1.
//
// Held by shared pointer by a frame presentation (app/views/frames/frame_presentation.h); the
// nodes belong to the scene graph. GUI thread only; the font file is read under the process-wide
// image file lock.

#include <functional>
#include <string>

#include <osg/Vec4f>

#include "app/views/frames/decorator.h"

namespace marquelle::app::models {
class VideoClipModel;
}

namespace marquelle::app::views {

class TextDecorator : public Decorator {
 public:
  // The text of the frame; writes the font file and the colour to use.
  using TextFunction = std::function<std::string(FramePtr, std::string& font, osg::Vec4f& colour)>;

  // Throws std::bad_function_call without a text function.
  osg::ref_ptr<osg::Node> decorate(FramePtr frame, const osg::BoundingBox& box) override;

  TextFunction mTextFunction;

 protected:
  using Decorator::Decorator;
};

class TextFrameDecorator : public TextDecorator {
 public:
  TextFrameDecorator(int verticalEdge, int horizontalAnchor, int placement);

  std::string getTextAndStyle(int frameNumber, std::string& font, osg::Vec4f& colour);
  virtual std::string getText(int frameNumber) = 0;

  osg::Vec4f mColour{1.0f, 1.0f, 1.0f, 1.0f};
  std::string mFont;
};

class FrameNumberDecorator : public TextFrameDecorator {
 public:
  // May return null (no clip: no labels).
  using ClipFunction = std::function<models::VideoClipModel*()>;

  FrameNumberDecorator(ClipFunction clipFunction, int verticalEdge, int horizontalAnchor,
                       int placement);

  // Empty for a row outside the clip or without a clip.
  std::string getText(int frameNumber) override;

 private:
  ClipFunction mClipFunction;
};

}  // namespace marquelle::app::views
