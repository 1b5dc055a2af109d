/*
 * Puts a small icon at the edge of a frame's picture and turns it on or off as the frame's number
 * changes. decorate has buildIconNodes make or reuse the placed icon quads, hangs them under a new
 * switch for the frame and attaches SelectIconCB, which asks getIconIndex again in each update
 * traversal. The quads are shared between switches, so what differs from frame to frame is held by
 * the switch and its callback. PredicateIconDecorator loads its one image at construction and
 * throws if it cannot, so a finished decorator has an image to show.
 */
#include "app/views/imagesequenceviewer/icon_decorator.h"

#include <mutex>
#include <utility>

#include <QImage>
#include <QString>
#include <osg/Switch>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include "app/qosgutil/qimage_conversion.h"
#include "app/views/frames/frame_callbacks.h"
#include "app/views/frames/frame_nodes.h"
#include "app/views/imagesequenceviewer/decorator_placement.h"
#include "core/exception/exception.h"
#include "core/movie/image_file_mutex.h"

namespace marquelle::app::views {

namespace {

void showIcon(osg::Switch& iconSwitch, int index) {
  if (index < 0) iconSwitch.setAllChildrenOff();
  else iconSwitch.setSingleChildOn(static_cast<unsigned>(index));
}

// Shows the icon of the frame's number, touching the switch only when that changes.
class SelectIconCB : public osg::NodeCallback, public FrameCB {
 public:
  SelectIconCB(IconDecorator* decorator, FramePtr frame, int index)
      : FrameCB(std::move(frame)), mDecorator(decorator), mIndex(index) {}

  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    // The number is read afresh because a miniature's frame is renumbered when the viewer reuses
    // it for another part of the clip.
    const int index = mDecorator->getIconIndex(getFrame()->getNumber());
    if (index != mIndex) {
      mIndex = index;
      auto* iconSwitch = dynamic_cast<osg::Switch*>(node);
      if (!iconSwitch) {
        throw core::exception::Exception("DeleteIconCB: Callback must be associated with a switch");
      }
      showIcon(*iconSwitch, index);
    }
    traverse(node, visitor);
  }

 private:
  IconDecorator* mDecorator;
  int mIndex;
};

}  // namespace

void IconDecorator::buildIconNodes(const osg::BoundingBox& box) {
  using decoration::kHalf;
  using decoration::kSize;
  const double boxHeight = box.yMax() - box.yMin();
  // Only the height decides a rebuild; a box that differs in width or depth alone gets the nodes
  // placed for the earlier box.
  if (!mIconNodes.empty() && boxHeight == mBox.yMax() - mBox.yMin()) return;
  // This drops only the decorator's own references. Switches made earlier keep the old nodes alive
  // as their children.
  mIconNodes.clear();
  mBox = box;
  const double boxWidth = box.xMax() - box.xMin();
  for (int i = 0; i < getIconCount(); ++i) {
    osg::ref_ptr<osg::MatrixTransform> translate = new osg::MatrixTransform;
    const osg::ref_ptr<osg::Image> image = getIcon(i);
    // The quad is made at depth 0 and moved to the frame's depth by the translation: made at the
    // frame's depth, the scale below would carry the icon off it, towards the eye.
    osg::ref_ptr<osg::Geode> quad =
        createFrameGeode(image.get(), true, 0.0f, 1.0f, nullptr, nullptr, nullptr, false, 0);
    // An icon without pixels keeps its place in the switch, empty.
    if (quad) {
      setUpFrameBlending(quad.get(), 1.0f, image->isImageTranslucent());
      const osg::BoundingBox& bound = quad->getBoundingBox();
      const double w = bound.xMax() - bound.xMin();
      const double h = bound.yMax() - bound.yMin();
      // The icon stands 0.7 of a decorator's size high.
      const double s = (kSize + kSize * -0.3) / h;
      // Dividing by h makes the scaled icon 0.7 · kSize high whatever size the quad was made, and
      // one factor for all axes keeps its proportions. With kSize = 2/9, a 32 by 24 icon becomes
      // 0.156 high and 0.207 wide.
      osg::ref_ptr<osg::MatrixTransform> scale = new osg::MatrixTransform(osg::Matrix::scale(s, s, s));
      scale->addChild(quad.get());
      // Half the difference of the widths brings the icon's side flush with the frame's: (2 -
      // 0.207) / 2 = 0.896 puts its outer side at x = 1. Anchor 0 keeps +x, 2 centres, other
      // values mirror to -x.
      double x = (boxWidth - w * s) * kHalf;
      if (mHorizontalAnchor == 2) x = 0.0;
      else if (mHorizontalAnchor != 0) x = -x;
      double t = (boxHeight - h * s) * kHalf;
      if (mVerticalEdge == 1) t = -t;
      osg::Vec3d offset(x, t, box.zMin());
      // Placement 1 brings the icon nearer the eye, which is towards -z, and 0 pushes it out past
      // the chosen edge. Other values leave it inside the picture at the frame's depth.
      if (mPlacement == 1) offset.z() -= kSize;
      else if (mPlacement == 0) offset.y() += mVerticalEdge == 1 ? -kSize : kSize;
      // The translation is the parent of the scale, so the offset is in the frame's units and is
      // not shrunk with the icon.
      translate->setMatrix(osg::Matrix::translate(offset));
      translate->addChild(scale.get());
    }
    mIconNodes.push_back(translate);
  }
}

osg::ref_ptr<osg::Node> IconDecorator::decorate(FramePtr frame, const osg::BoundingBox& box) {
  buildIconNodes(box);
  osg::ref_ptr<osg::Switch> iconSwitch = new osg::Switch;
  iconSwitch->setDataVariance(osg::Object::DYNAMIC);
  for (const osg::ref_ptr<osg::MatrixTransform>& icon : mIconNodes) iconSwitch->addChild(icon.get());
  const int index = getIconIndex(frame->getNumber());
  showIcon(*iconSwitch, index);
  // The callback starts from the index just shown, so the first traversal leaves the switch alone
  // unless the answer has changed since.
  iconSwitch->setUpdateCallback(new SelectIconCB(this, frame, index));
  return iconSwitch;
}

PredicateIconDecorator::PredicateIconDecorator(const std::string& imageName, Predicate predicate,
                                               int verticalEdge, int horizontalAnchor,
                                               int placement)
    : IconDecorator(verticalEdge, horizontalAnchor, placement), mPredicate(std::move(predicate)) {
  // A Qt resource name is no file: only Qt reads it.
  if (imageName.rfind(":/", 0) != 0) {
    std::lock_guard<std::recursive_mutex> lock(core::movie::imageFileMutex());
    mImage = osgDB::readRefImageFile(imageName, osgDB::Registry::instance()->getOptions());
  }
  if (mImage.valid()) return;
  // Reached for resource names and for files the scene graph's readers could not load. QImage
  // accepts both kinds of name.
  const QImage image(QString::fromStdString(imageName));
  if (image.isNull()) {
    throw core::exception::Exception("PredicateIconDecorator: unable to create image from " +
                                     imageName);
  }
  mImage = new osg::Image;
  qosgutil::setImageFromQImage(image, mImage.get());
}

}  // namespace marquelle::app::views
