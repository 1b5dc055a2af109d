#pragma once

// Frame: one frame of a clip as a view shows it: the clip row it stands for, the image shown for
// it now (a placeholder until the real image has been read), that image's pixel aspect and key
// flag, and the scene-graph node that draws it. Not to be confused with app::models::Frame (a
// clip's own frame object, app/models/clips/frame.h), from which loadImage reads.
//
// Ownership: views hold their frames through FramePtr; a frame getter's queued requests and the
// frame nodes' callbacks hold further references. The node is observed, not owned.
//
// Threads: the image data (number, image, aspect, key flag, placeholder) is guarded by one
// recursive mutex, so any thread may call those operations; a frame getter stores images from
// its own thread while the GUI thread draws. getNode and setNode belong to the GUI thread.
//
// The frame plane: a frame of w × h pixels with pixel aspect s is drawn in the plane z = depth
// from x = +1 (pixel column 0) to x = −1 and from y = −h/(w·s) to +h/(w·s); pixel row 0 is at the
// top edge for an image whose origin is top-left and at the bottom edge otherwise.

#include <memory>
#include <mutex>

#include <QMetaType>
#include <QObject>
#include <osg/Image>
#include <osg/Node>
#include <osg/Vec2f>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

namespace marquelle::app::models {
class VideoClipModel;
}

namespace marquelle::app::views {

class Frame : public QObject {
  Q_OBJECT

 public:
  Frame(int number, const osg::ref_ptr<osg::Image>& placeholder, double placeholderScale);
  ~Frame() override;

  // The node; null when none was set or it has been deleted. GUI thread only.
  osg::Node* getNode() const;
  void setNode(osg::Node* node);

  int getNumber() const;
  // Stands for another row: the placeholder is shown again.
  void setNumber(int number);
  // Stands for another row with the same image (rows before it were inserted or removed).
  void renumber(int number);
  // Shows the placeholder again, number unchanged.
  void resetImage();
  osg::ref_ptr<osg::Image> getImage() const;
  // Replaces the image only; aspect and key flag stay.
  void setImage(const osg::ref_ptr<osg::Image>& image);
  // Replaces the placeholder; a frame showing the old one keeps it until reset or renumbered.
  void setPlaceholder(const osg::ref_ptr<osg::Image>& image, double scale);
  float getScale() const;
  bool isKeyFrame() const;
  // Image, aspect, key flag and number as one consistent set.
  void getImageState(osg::ref_ptr<osg::Image>& image, float& scale, bool& keyFrame,
                     int& number) const;
  // Stores the image only while the frame still stands for number: an image read for a row the
  // frame has meanwhile left is dropped without a word.
  void setImageForFrame(const osg::ref_ptr<osg::Image>& image, float scale, bool keyFrame,
                        int number);
  // Reads the image of the frame's row from the clip and stores it, filing a full-height image
  // in the image registry; true when a real image of that row was stored, otherwise the
  // placeholder is shown. A renumbering while the clip's frame is looked up sends the read to the
  // new row. row, when given, receives the row the result belongs to, taken under the same lock
  // as the store. What the clip throws passes to the caller.
  bool loadImage(models::VideoClipModel& clip, int* row = nullptr);
  // The frame-plane point of the centre of pixel (x, y) of the image shown; (0, 0) without an
  // image or outside it.
  osg::Vec2f pixelToPlane(int x, int y) const;

 private:
  void showPlaceholder();

  mutable std::recursive_mutex mMutex;
  int mNumber = 0;
  osg::observer_ptr<osg::Node> mNode;
  osg::ref_ptr<osg::Image> mImage;
  double mScale = 1.0;
  bool mKeyFrame = false;
  osg::ref_ptr<osg::Image> mPlaceholder;
  double mPlaceholderScale = 1.0;
};

using FramePtr = std::shared_ptr<Frame>;

// The frame-plane point of the continuous pixel position (px, py) of the image drawn with pixel
// aspect scale.
osg::Vec2f pixelToPlane(float px, float py, const osg::Image& image, float scale);
// The inverse of pixelToPlane; points left of x = −1 or below the lower edge are taken at that
// edge, points beyond the other two edges map outside the image.
osg::Vec2f planeToPixel(double x, double y, const osg::Image& image, float scale);

}  // namespace marquelle::app::views

Q_DECLARE_METATYPE(marquelle::app::views::FramePtr)
