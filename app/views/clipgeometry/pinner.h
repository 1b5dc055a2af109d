#pragma once

// The pins of the analysis viewer (analysis_viewer.h): a small 3-D pin on every frame of its
// scene, upright on a pinned frame (one of the analysis's preview frames) and lying turned on an
// unpinned one, gone in frame adjustment mode. A click on a pin (press and release at one place,
// with the Pointer tool active) pins or unpins its frame through the viewer's command.
//
// All pins share one model, read once per process from the program's resource ":/pin.osg" in
// memory (never through a file another user could plant); a model that cannot be read gives
// pins without a model, which are never hit.
//
// Ownership: the viewer holds the pinner by reference count and adds it to the panel's view,
// from which it removes it before releasing it; the pins live in the viewer's scene. Threads:
// GUI thread only (events and update traversal inside Qt's painting).

#include <memory>

#include <osg/Node>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

namespace marquelle::app::ui {
class Tool;
}

namespace marquelle::app::views {

class AnalysisViewer;

class Pinner : public osgGA::GUIEventHandler {
 public:
  explicit Pinner(std::shared_ptr<ui::Tool> pointerTool);
  ~Pinner() override;

  // Adds a pin to the frame of the viewer's scene; std::out_of_range for a frame it lacks.
  void addPin(int frame, AnalysisViewer* viewer);
  bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& adapter) override;

  // The shared pin model; null when the resource could not be read.
  static osg::Node* getPinModel();

 private:
  std::shared_ptr<ui::Tool> mPointerTool;
  float mLastX = 0.0f;
  float mLastY = 0.0f;
};

}  // namespace marquelle::app::views
