/*
 * Keeps a polygon's handles in step with its vertices: entry i of mHandles, child i of the handle
 * switch and vertex i belong together. A change to one vertex goes to Polygon first and then
 * re-places the handle of that index, while a change in the number of vertices discards all
 * handles and builds new ones. Showing and hiding act on the switch alone.
 */
#include "app/osggui/edit_polygon.h"

#include "app/osggui/move_controller.h"

namespace marquelle::app::osggui {
namespace {

const osg::Vec4 kHandleNormal(1.0f, 1.0f, 1.0f, 0.7f);
const osg::Vec4 kHandleSelected(0.2f, 1.0f, 1.0f, 0.7f);
const osg::Vec4 kHandleHover(1.0f, 1.0f, 0.0f, 0.5f);

}  // namespace

EditPolygon::EditPolygon(MoveController* controller, float x, float y,
                         const std::vector<osg::Vec2>& points, const ShapeStyle& style,
                         HandleSetup setup)
    : Polygon(x, y, points, style),
      mMoveSink(new MoveEventSink(controller, style.exclusiveDrag)),
      mSetup(std::move(setup)) {
  // Comes after the sink and the setup are stored, since the rebuild reads both. A setup function
  // therefore runs inside this constructor, before a derived class such as EditRect is
  // constructed.
  rebuildHandles();
}

EditPolygon::EditPolygon(MoveController* controller, float x, float y,
                         const std::vector<osg::Vec2>& points, const ShapeStyle& style)
    : EditPolygon(controller, x, y, points, style, HandleSetup()) {}

EditPolygon::~EditPolygon() = default;

void EditPolygon::rebuildHandles() {
  if (!mHandleSwitch) {
    mHandleSwitch = new osg::Switch;
    getShapeTransform()->addChild(mHandleSwitch.get());
  }
  // The switch is made once and refilled, so it keeps its place under the shape transform.
  // mHandles holds plain pointers that rely on the switch's references, so both lists are emptied
  // together.
  mHandleSwitch->removeChildren(0, mHandleSwitch->getNumChildren());
  mHandles.clear();
  for (int i = 0; i < getNumVertices(); ++i) {
    osg::ref_ptr<Vertex> handle = new Vertex(this, i);
    if (mSetup) {
      mSetup(*handle);
    } else {
      handle->setSquareLook(getHandleSize(), kHandleNormal, kHandleSelected, kHandleHover);
    }
    handle->setZOffset(0);
    handle->setEventSink(mMoveSink.get(), true);
    placeVertexHandle(handle.get());
    mHandleSwitch->addChild(handle.get(), false);
    mHandles.push_back(handle.get());
  }
  mHandleSwitch->setStateSet(getPartSwitch()->getStateSet());
}

void EditPolygon::setHandlesShown(bool shown) {
  for (unsigned int i = 0; i < mHandles.size(); ++i) mHandleSwitch->setValue(i, shown);
}

void EditPolygon::setHandlesShown(const std::vector<int>& indices, bool shown) {
  for (int index : indices) {
    // osg::Switch grows its value list when given a position past the end, so the range is checked
    // first.
    if (index >= 0 && index < getNumHandles()) mHandleSwitch->setValue(index, shown);
  }
}

bool EditPolygon::isAnyHandleShown() const {
  for (unsigned int i = 0; i < mHandles.size(); ++i) {
    if (mHandleSwitch->getValue(i)) return true;
  }
  return false;
}

void EditPolygon::moveBy(const osg::Vec2& offset) {
  Polygon::moveBy(offset);
  if (getStyle().moveAsWhole) return;
  for (Vertex* handle : mHandles) placeVertexHandle(handle);
}

void EditPolygon::moveVertexBy(int index, float dx, float dy) {
  Polygon::moveVertexBy(index, dx, dy);
  if (index >= 0 && index < getNumHandles()) placeVertexHandle(mHandles[index]);
}

void EditPolygon::setVertex(int index, float x, float y) {
  Polygon::setVertex(index, x, y);
  if (index >= 0 && index < getNumHandles()) placeVertexHandle(mHandles[index]);
}

VertexShape::Vertex* EditPolygon::getVertexHandle(int index) {
  if (index < 0 || index >= getNumHandles()) return nullptr;
  return mHandles[index];
}

void EditPolygon::addVertex(const osg::Vec2& point) {
  getVertexArray()->push_back(osg::Vec3(point.x(), point.y(), getDefaultDepth()));
  rebuildHandles();
  rebuildGeometry();
  updateRenditions();
}

void EditPolygon::removeVertex(int index) {
  if (index < 0 || index >= getNumVertices()) return;
  osg::Vec3Array* vertices = getVertexArray();
  // Later vertices move down one place: with four vertices, removing 1 turns the old 2 and 3 into
  // 1 and 2. Each handle was constructed with its index, hence the full rebuild.
  vertices->erase(vertices->begin() + index);
  rebuildHandles();
  rebuildGeometry();
  updateRenditions();
}

}  // namespace marquelle::app::osggui
