#pragma once

// A polygon (polygon.h) with one draggable handle per vertex (VertexShape::Vertex). Every
// handle carries the shape's one move sink on the move controller given (its consume flag is the
// style's exclusiveDrag), so that dragging a handle moves its vertex through the controller; the
// shape then rebuilds and puts the handle back on its vertex. A setup function, when given,
// gives each new handle its look and sinks; without one a handle gets the default look (13 x 13
// squares: white, cyan when selected, yellow under the pointer). Handles are hidden until their
// user shows them, and again after every addVertex and removeVertex, which rebuild them all.
//
// Ownership: the handle switch owns the handles; the move controller is held by the sink.
// Threads: GUI thread only.

#include <functional>
#include <vector>

#include <osg/Switch>

#include "app/osggui/event_sinks.h"
#include "app/osggui/polygon.h"

namespace marquelle::app::osggui {

class MoveController;

class EditPolygon : public Polygon {
 public:
  using HandleSetup = std::function<void(VertexShape::Vertex&)>;

  EditPolygon(MoveController* controller, float x, float y, const std::vector<osg::Vec2>& points,
              const ShapeStyle& style, HandleSetup setup);
  EditPolygon(MoveController* controller, float x, float y, const std::vector<osg::Vec2>& points,
              const ShapeStyle& style);

  virtual void setHandlesShown(bool shown);
  // The listed handles only; indices without a handle are ignored.
  virtual void setHandlesShown(const std::vector<int>& indices, bool shown);

  using Polygon::moveVertexBy;
  void moveBy(const osg::Vec2& offset) override;
  void moveVertexBy(int index, float dx, float dy) override;
  void setVertex(int index, float x, float y) override;
  using Polygon::getVertexHandle;
  Vertex* getVertexHandle(int index) override;

  // A vertex (p.x, p.y, default depth) at the end; an index outside the list is ignored by
  // removeVertex. Both rebuild every handle, hidden.
  void addVertex(const osg::Vec2& point);
  void removeVertex(int index);
  MoveEventSink* getMoveSink() { return mMoveSink.get(); }
  bool isAnyHandleShown() const;
  int getNumHandles() const { return static_cast<int>(mHandles.size()); }
  osg::Switch* getHandleSwitch() { return mHandleSwitch.get(); }

 protected:
  ~EditPolygon() override;

 private:
  void rebuildHandles();

  osg::ref_ptr<MoveEventSink> mMoveSink;
  osg::ref_ptr<osg::Switch> mHandleSwitch;
  HandleSetup mSetup;
  std::vector<Vertex*> mHandles;
};

}  // namespace marquelle::app::osggui
