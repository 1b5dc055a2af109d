#pragma once

// The owner of one sub-graph of a 3-D view, which tells the view when it must be drawn again
// (updateDue). The composite of the 3-D panel (app/views/clipgeometry/scene.h), the clip
// geometry scenes and the image sequence viewer derive from it.
//
// Ownership: held by the view or viewer that builds it; the sub-graph is reference counted.
// Threads: GUI thread only.

#include <QObject>
#include <osg/Node>
#include <osg/ref_ptr>

namespace marquelle::app::views {

class SceneGraphManager : public QObject {
  Q_OBJECT

 public:
  SceneGraphManager();
  ~SceneGraphManager() override;

  // The node at the top of the managed sub-graph.
  virtual osg::ref_ptr<osg::Node> getRoot() = 0;

 signals:
  void updateDue();
};

}  // namespace marquelle::app::views
