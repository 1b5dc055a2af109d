/*
 * Hangs a small clickable pin near the corner of a frame and turns clicks on it into pin toggles.
 * Each pin is two nested transforms in the frame's overlay: the outer one places it, the inner one
 * carries a callback that reads the viewer's state afresh on update. The same callback marks the
 * node as a pin: the click handler looks for it on the node path of a hit and takes the viewer and
 * frame from it.
 */
#include "app/views/clipgeometry/pinner.h"

#include <mutex>
#include <sstream>
#include <string>

#include <QByteArray>
#include <QFile>
#include <osg/MatrixTransform>
#include <osg/NodeCallback>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>
#include <osgViewer/Viewer>

#include "app/ui/tool.h"
#include "app/views/clipgeometry/analysis_viewer.h"
#include "app/views/clipgeometry/clip_geometry_scene.h"
#include "app/views/guarded.h"
#include "app/views/view_resources.h"
#include "core/movie/image_file_mutex.h"

namespace marquelle::app::views {
namespace {

constexpr double kPinRadius = 0.1;
// Given to the rotation as radians, as the pins have always been turned: about 243 degrees.
constexpr double kUnpinnedAngle = -90.0;

// Reads the model from the program's own resource, in memory: null when it cannot be read.
osg::ref_ptr<osg::Node> readPinModel() {
  initViewResources();
  QFile resource(":/pin.osg");
  if (!resource.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray text = resource.readAll();
  std::istringstream stream(std::string(text.constData(), static_cast<size_t>(text.size())));
  // Held to the end of the function, so the plugin lookup and the read both run under it; the
  // registry is shared by the whole process.
  std::lock_guard<std::recursive_mutex> lock(core::movie::imageFileMutex());
  osgDB::ReaderWriter* reader = osgDB::Registry::instance()->getReaderWriterForExtension("osg");
  if (reader == nullptr) return nullptr;
  osgDB::ReaderWriter::ReadResult result =
      reader->readNode(stream, osgDB::Registry::instance()->getOptions());
  return result.getNode();
}

osg::ref_ptr<osg::MatrixTransform> makePinModel() {
  osg::ref_ptr<osg::Node> model = readPinModel();
  if (!model) return nullptr;
  const double radius = model->getBound().radius();
  // An empty model has a negative bounding radius; the negated test turns away that, zero and NaN
  // before the division. A model of radius 2 is scaled by 0.05 to radius 0.1.
  if (!(radius > 0.0)) return nullptr;
  osg::ref_ptr<osg::MatrixTransform> scaled = new osg::MatrixTransform;
  scaled->setMatrix(osg::Matrixd::scale(kPinRadius / radius, kPinRadius / radius,
                                        kPinRadius / radius));
  scaled->addChild(model.get());
  return scaled;
}

// Turns the pin by whether its frame is pinned, and takes the model off in adjustment mode.
class RotatePinCB : public osg::NodeCallback {
 public:
  RotatePinCB(AnalysisViewer* viewer, FramePtr frame)
      : mViewer(viewer), mFrame(std::move(frame)) {}
  void operator()(osg::Node* node, osg::NodeVisitor*) override {
    auto* pin = static_cast<osg::MatrixTransform*>(node);
    if (mViewer->isAdjustmentMode()) {
      if (!mStash && pin->getNumChildren() > 0) {
        // The stash takes its reference before the child is removed, so the model can come back
        // when adjustment mode ends.
        mStash = pin->getChild(0);
        pin->removeChild(0u);
      }
      return;
    }
    if (mStash) {
      pin->addChild(mStash.get());
      mStash = nullptr;
    }
    // Replaces the whole matrix, which is why the pin's position has to sit on a separate parent
    // transform.
    pin->setMatrix(mViewer->isPinned(mFrame->getNumber())
                       ? osg::Matrixd()
                       : osg::Matrixd::rotate(kUnpinnedAngle, osg::Vec3d(0.0, 1.0, 0.0)));
  }
  AnalysisViewer* getViewer() const { return mViewer; }
  const FramePtr& getFrame() const { return mFrame; }

 private:
  AnalysisViewer* mViewer;
  FramePtr mFrame;
  osg::ref_ptr<osg::Node> mStash;
};

}  // namespace

Pinner::Pinner(std::shared_ptr<ui::Tool> pointerTool) : mPointerTool(std::move(pointerTool)) {}

Pinner::~Pinner() = default;

// The static reference keeps the model alive, so the raw pointer stays valid after the call and
// every pin can hang the same node below its own transforms.
osg::Node* Pinner::getPinModel() {
  // Read once per process; a model that cannot be read is not tried again, since the resource
  // is the program's own.
  static const osg::ref_ptr<osg::MatrixTransform> model = makePinModel();
  return model.get();
}

void Pinner::addPin(int frame, AnalysisViewer* viewer) {
  const ClipGeometryScenePtr scene = viewer->getClipGeometryScene();
  const FramePtr shown = scene->getFrame(frame);
  osg::ref_ptr<osg::MatrixTransform> pin = new osg::MatrixTransform;
  // The matrix and children change during updates, so OSG must not let the drawing of this node
  // overlap the next update.
  pin->setDataVariance(osg::Object::DYNAMIC);
  pin->setUpdateCallback(new RotatePinCB(viewer, shown));
  if (osg::Node* model = getPinModel()) pin->addChild(model);
  const osg::Vec2f corner = shown->pixelToPlane(0, 0);
  osg::ref_ptr<osg::MatrixTransform> position = new osg::MatrixTransform;
  // The pin's origin goes one pin radius left of and below the corner: a corner at (-0.8, 0.5)
  // gives (-0.9, 0.4).
  position->setMatrix(osg::Matrixd::translate(corner.x() - kPinRadius, corner.y() - kPinRadius, 0.0));
  position->addChild(pin.get());
  if (osg::Group* overlay = scene->getOverlayNode(frame)) overlay->addChild(position.get());
  scene->setDirty();
}

bool Pinner::handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) {
  auto* view = dynamic_cast<osgViewer::Viewer*>(&adapter);
  if (view == nullptr || !mPointerTool || !mPointerTool->isActive()) return false;
  switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
    case osgGA::GUIEventAdapter::MOVE:
      mLastX = event.getX();
      mLastY = event.getY();
      return false;
    case osgGA::GUIEventAdapter::RELEASE: {
      // Drags are not recorded, so this compares with the press: down at (100, 50) and up at (120,
      // 50) toggles nothing.
      if (event.getX() != mLastX || event.getY() != mLastY) return false;
      bool toggled = false;
      guarded("clicking a pin", [&] {
        if (view->getSceneData() == nullptr) return;
        // Through the view's own camera at the normalised position: a release carries no
        // pointer data of the camera that saw the press.
        osgUtil::LineSegmentIntersector::Intersections hits;
        view->computeIntersections(view->getCamera(), osgUtil::Intersector::PROJECTION,
                                   event.getXnormalized(), event.getYnormalized(), hits,
                                   0xffffffff);
        // Hits are ordered from the nearest. Stopping at the first pin matters because one click
        // can cross the same model at several surfaces, and a second toggle would undo the first.
        for (const auto& hit : hits) {
          for (osg::Node* node : hit.nodePath) {
            auto* callback = dynamic_cast<RotatePinCB*>(node->getUpdateCallback());
            if (callback == nullptr) continue;
            callback->getViewer()->togglePin(callback->getFrame()->getNumber());
            toggled = true;
            return;
          }
        }
      });
      return toggled;
    }
    default:
      return false;
  }
}

}  // namespace marquelle::app::views
