/*
 * Makes the text labels of frame miniatures and keeps them current. decorate places a text at an
 * edge of the miniature's box, fills it from mTextFunction and attaches a callback, which asks the
 * same function again on each update traversal and passes on only what differs. For the frame
 * decorators that function leads through getTextAndStyle to the subclass's getText, so a label
 * follows its frame's number and the clip without being rebuilt.
 */
#include "app/views/imagesequenceviewer/text_decorator.h"

#include <exception>
#include <mutex>
#include <utility>

#include <osg/Geode>
#include <osgText/Text>

#include "app/models/clips/video_clip_model.h"
#include "app/views/frames/frame_callbacks.h"
#include "app/views/imagesequenceviewer/decorator_placement.h"
#include "core/movie/image_file_mutex.h"

namespace marquelle::app::views {

namespace {

// Debian has no Times font for the scene graph; its serif stand-in ships with fonts-dejavu-core.
constexpr const char* kLabelFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Setting a font can read its file, so it is done under the image file mutex. decorate and the
// update callback both come through here.
void setFont(osgText::Text& text, const std::string& font) {
  std::lock_guard<std::recursive_mutex> lock(core::movie::imageFileMutex());
  text.setFont(font);
}

// Keeps a label current: hands the text object only what changed since the last traversal.
class UpdateTextCB : public osg::Drawable::UpdateCallback, public FrameCB {
 public:
  UpdateTextCB(FramePtr frame, TextDecorator::TextFunction function)
      : FrameCB(std::move(frame)), mFunction(std::move(function)) {
    // Fills the cached values with what the function gives now, so the first traversal finds no
    // difference unless something has changed since.
    mText = mFunction(getFrame(), mFont, mColour);
  }

  void update(osg::NodeVisitor*, osg::Drawable* drawable) override {
    auto* text = dynamic_cast<osgText::Text*>(drawable);
    if (!text) return;
    std::string newText, font;
    // The new values go into locals first, so an exception halfway leaves the cached ones in step
    // with the text object.
    osg::Vec4f colour(0.0f, 0.0f, 0.0f, 0.0f);
    try {
      newText = mFunction(getFrame(), font, colour);
    } catch (const std::exception&) {
      return;  // the label keeps what it shows
    }
    const bool colourChanged = colour != mColour;
    const bool fontChanged = font != mFont;
    const bool textChanged = newText != mText;
    if (colourChanged) mColour = colour;
    if (fontChanged) mFont = font;
    if (textChanged) {
      mText = newText;
      text->setText(mText);
    }
    if (fontChanged) setFont(*text, mFont);
    if (colourChanged) text->setColor(mColour);
  }

 private:
  osg::Vec4f mColour{0.0f, 0.0f, 0.0f, 0.0f};
  std::string mText;
  std::string mFont;
  TextDecorator::TextFunction mFunction;
};

// Matches the x and y that decorate chooses. The text is turned to the reversed XY plane and reads
// towards smaller x, so anchor 0 starts at xMax with left alignment and runs across the box.
osgText::Text::AlignmentType alignmentFor(int horizontalAnchor, int verticalEdge) {
  using Text = osgText::Text;
  const bool bottom = verticalEdge == 1;
  switch (horizontalAnchor) {
    case 0:
      return bottom ? Text::LEFT_BOTTOM : Text::LEFT_TOP;
    case 2:
      return bottom ? Text::CENTER_BOTTOM : Text::CENTER_TOP;
    default:
      return bottom ? Text::RIGHT_BOTTOM : Text::RIGHT_TOP;
  }
}

}  // namespace

osg::ref_ptr<osg::Node> TextDecorator::decorate(FramePtr frame, const osg::BoundingBox& box) {
  using decoration::kHalf;
  using decoration::kSize;
  double x = box.xMin();
  if (mHorizontalAnchor == 0) x = box.xMax();
  else if (mHorizontalAnchor == 2) x = (box.xMin() + box.xMax()) * kHalf;
  double y = mVerticalEdge == 1 ? box.yMin() : box.yMax();
  const double z = mPlacement == 1 ? box.zMin() - kSize : box.zMin();
  // Placement 0 moves the label out of the box by one character height: at the bottom edge it then
  // fills yMin − kSize to yMin, at the top edge yMax to yMax + kSize.
  if (mPlacement == 0) y += mVerticalEdge == 1 ? -kSize : kSize;

  std::string font;
  osg::Vec4f colour(0.0f, 0.0f, 0.0f, 0.0f);
  const std::string label = mTextFunction(frame, font, colour);

  osg::ref_ptr<osgText::Text> text = new osgText::Text;
  // The update callback changes the text while the viewer runs; DYNAMIC makes a threaded viewer
  // finish drawing it before the next update.
  text->setDataVariance(osg::Object::DYNAMIC);
  text->setText(label);
  setFont(*text, font);
  text->setColor(colour);
  text->setPosition(osg::Vec3(x, y, z));
  text->setCharacterSize(kSize, 1.0f);
  text->setAxisAlignment(osgText::Text::REVERSED_XY_PLANE);
  text->setAlignment(alignmentFor(mHorizontalAnchor, mVerticalEdge));
  // The callback's copy of the function binds this decorator, which the frame node's decorator
  // transform keeps alive.
  text->setUpdateCallback(new UpdateTextCB(frame, mTextFunction));

  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(text.get());
  return geode;
}

TextFrameDecorator::TextFrameDecorator(int verticalEdge, int horizontalAnchor, int placement)
    : TextDecorator(verticalEdge, horizontalAnchor, placement), mFont(kLabelFont) {
  // Captures this, so the function must not be called after the decorator is gone, nor before the
  // subclass is constructed, since getText is the subclass's.
  mTextFunction = [this](FramePtr frame, std::string& font, osg::Vec4f& colour) {
    return getTextAndStyle(frame->getNumber(), font, colour);
  };
}

std::string TextFrameDecorator::getTextAndStyle(int frameNumber, std::string& font,
                                                osg::Vec4f& colour) {
  font = mFont;
  colour = mColour;
  return getText(frameNumber);
}

FrameNumberDecorator::FrameNumberDecorator(ClipFunction clipFunction, int verticalEdge,
                                           int horizontalAnchor, int placement)
    : TextFrameDecorator(verticalEdge, horizontalAnchor, placement),
      mClipFunction(std::move(clipFunction)) {}

std::string FrameNumberDecorator::getText(int frameNumber) {
  if (!mClipFunction) return {};
  // Asked for anew at each call, so the label follows a change of clip; without a clip it is
  // empty.
  models::VideoClipModel* clip = mClipFunction();
  // The clip throws for a row beyond it: no label there.
  if (!clip || frameNumber < 0 || frameNumber >= clip->getFrameCount()) return {};
  // Source frames are shown counting from 1: source index 100 reads "101".
  return std::to_string(clip->getSourceFrameIndex(frameNumber) + 1);
}

}  // namespace marquelle::app::views
