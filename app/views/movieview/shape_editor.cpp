/*
 * Holds what the rectangle and polygon editors share: the link between a shape node and a model
 * shape addressed by index. ShapeCB runs in each update traversal and lets the editor copy the
 * model into the node, except during a drag; runEdit carries changes the other way, as a command
 * executed by the framework controller. A derived constructor creates the node and then calls
 * setUpShape, which installs the callback, and its destructor calls unhookUpdate.
 * createShapeEditor picks the derived class from the subject's type.
 */
#include "app/views/movieview/shape_editor.h"

#include <QImage>
#include <osg/Image>
#include <osg/NodeCallback>

#include "app/framework/controller.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/osggui/event_sinks.h"
#include "app/osggui/named_colours.h"
#include "app/osggui/selection_controller.h"
#include "app/osggui/vertex_shape.h"
#include "app/qosgutil/qimage_conversion.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"
#include "app/views/movieview/polygon_editor.h"
#include "app/views/movieview/rect_editor.h"
#include "app/views/movieview/shape_controller.h"
#include "app/views/movieview/stream_viewer.h"
#include "app/views/view_resources.h"

namespace marquelle::app::views {
namespace {

// The editor's part of every update traversal: the shape follows the model unless dragged.
class ShapeCB : public osg::NodeCallback {
 public:
  explicit ShapeCB(ShapeEditor* editor) : mEditor(editor) {}
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    if (mEditor != nullptr && !mEditor->isDragging())
      guarded("updating a shape", [&] { mEditor->update(); });
    // A node callback has to continue the traversal itself, or the node's children would not be
    // visited; this holds after forget() too.
    traverse(node, visitor);
  }
  bool belongsTo(const ShapeEditor* editor) const { return mEditor == editor; }
  void forget() { mEditor = nullptr; }

 private:
  // Plain pointer, null after forget(). The node is reference counted and can outlive the editor.
  ShapeEditor* mEditor;
};

osg::ref_ptr<osg::Image> loadIcon(const char* path) {
  // Comes before the QImage is read, because ":/" paths are Qt resources and can be opened only
  // once registered.
  initViewResources();
  osg::ref_ptr<osg::Image> image = new osg::Image;
  qosgutil::setImageFromQImage(QImage(path), image.get());
  return image;
}

// The three handle looks, read once and shared by every handle for the rest of the run.
struct HandleIcons {
  osg::ref_ptr<osg::Image> normal = loadIcon(":/icons/handle.png");
  osg::ref_ptr<osg::Image> selected = loadIcon(":/icons/handleselected.png");
  osg::ref_ptr<osg::Image> hover = loadIcon(":/icons/handlehover.png");
};

const HandleIcons& handleIcons() {
  // Built at the first handle's setup rather than at program start, when Qt resources may not be
  // ready.
  static const HandleIcons icons;
  return icons;
}

}  // namespace

ShapeEditor::ShapeEditor(StreamViewer* viewer, int index)
    : mViewer(viewer), mStyle(overlayStyle()), mIndex(index) {}

ShapeEditor::~ShapeEditor() = default;

osggui::ShapeStyle ShapeEditor::overlayStyle() {
  return osggui::ShapeStyle(osg::Vec4(0.5f, 0.5f, 0.5f, 0.5f), osg::Vec4(0.1f, 0.1f, 1.0f, 0.75f),
                            osggui::getNamedColour("yellow"), true, true, true, 1.5f, 1.0f, false,
                            false);
}

// True for the shape itself and for a handle whose owner is that shape, so a press on either leads
// to the same editor.
bool ShapeEditor::ownsActive(osggui::Active* active) {
  osggui::EditPolygon* shape = getShapeNode();
  if (active == nullptr || shape == nullptr) return false;
  if (active == shape) return true;
  auto* handle = dynamic_cast<osggui::VertexShape::Vertex*>(active);
  return handle != nullptr && handle->getOwner() == shape;
}

void ShapeEditor::beginDrag() { mDragging = true; }

void ShapeEditor::update() { updateFromSubject(); }

// Looks the shape up anew on each call, as the viewer's shapes may change under a fixed index. An
// index past the end gives null (index 2 with 2 shapes), which callers have to expect.
models::ShapeSubjectPtr ShapeEditor::subject() const {
  if (mIndex < 0 || mIndex >= mViewer->getShapeCount()) return nullptr;
  return mViewer->getShape(mIndex);
}

void ShapeEditor::setUpShape(osggui::EditPolygon& shape, osggui::MoveController* controller) {
  shape.setZOffset(0.1f);
  shape.setOutlineShown(true);
  shape.setEventSink(new osggui::MoveEventSink(controller, false));
  showParts(shape);
  // A callback already on the shape is kept. The new one holds this editor's plain pointer, hence
  // the need for unhookUpdate.
  if (shape.getUpdateCallback() == nullptr) shape.setUpdateCallback(new ShapeCB(this));
}

// Runs at setup and again from each updateFromSubject, so a change of editability appears at the
// next update. The outline is not touched and stays on in a read-only overlay.
void ShapeEditor::showParts(osggui::EditPolygon& shape) {
  const bool editable = mViewer->isEditable();
  shape.setFillShown(editable);
  shape.setHandlesShown(editable);
  shape.setPointsShown(false);
}

// The returned function captures the selection controller and not the editor, so it does not
// depend on the editor's lifetime.
osggui::EditPolygon::HandleSetup ShapeEditor::handleSetup() {
  osggui::SelectionController* selection = mViewer->getSelectionController();
  return [selection](osggui::VertexShape::Vertex& handle) {
    const HandleIcons& icons = handleIcons();
    handle.setIcons(icons.normal.get(), icons.selected.get(), icons.hover.get(),
                    static_cast<int>(osggui::getHandleSize()));
    handle.setEventSink(new osggui::SelectionEventSink(selection, {1}, {0}), true);
  };
}

// Turns new vertex positions into a command on the current subject. Each missing piece (subject,
// controller, prototype or clone) ends the call with the model unchanged.
void ShapeEditor::runEdit(const models::commands::EditShapeCmd::Positions& positions) {
  models::ShapeSubjectPtr shape = subject();
  framework::Controller* controller = framework::Controller::instance();
  if (!shape || controller == nullptr) return;
  framework::Command* prototype = findPrototype<models::commands::EditShapeCmd>(shape.get());
  if (prototype == nullptr) return;
  // The positions go into a clone, so the prototype stays unmodified for the next edit.
  auto edit = std::dynamic_pointer_cast<models::commands::EditShapeCmd>(prototype->clone());
  if (!edit) return;
  edit->setVertices(positions);
  // A refused edit is left undone: the shape springs back at the next update, with no message
  // box in the middle of the user's drag.
  if (!controller->checkCanExecute(edit)) return;
  guarded("editing a shape", [&] { controller->execute(edit); });
}

// Gives null for a null shape or one of another type, so callers must check. Unlike subject(), it
// does no range check: the index must be valid for the viewer.
std::shared_ptr<ShapeEditor> createShapeEditor(StreamViewer* viewer, int index,
                                               ShapeController* controller) {
  const models::ShapeSubjectPtr shape = viewer->getShape(index);
  if (dynamic_cast<models::RectangleSubject*>(shape.get()) != nullptr)
    return std::make_shared<RectEditor>(viewer, index, controller);
  if (dynamic_cast<models::PolygonSubject*>(shape.get()) != nullptr)
    return std::make_shared<PolygonEditor>(viewer, index, controller);
  return nullptr;
}

// Must be called from the derived destructor: the node is held by the derived class and is already
// released when ~ShapeEditor runs. The callback stays on the node and from then on only passes the
// traversal along; one that belongs to another editor or has another type is left alone.
void ShapeEditor::unhookUpdate(osg::Node* node) const {
  if (node == nullptr) return;
  auto* callback = dynamic_cast<ShapeCB*>(node->getUpdateCallback());
  if (callback != nullptr && callback->belongsTo(this)) callback->forget();
}

}  // namespace marquelle::app::views
