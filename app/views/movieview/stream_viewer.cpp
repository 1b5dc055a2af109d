/*
 * Keeps a set of shape editors in step with what the model shows at the current frame. Model
 * changes, finished commands and the margins action do no drawing work themselves: they ask the
 * owner for a redraw, and the update traversal that follows reaches refresh() through the root's
 * callback. refresh() rereads the shapes into mShapes and, when the layout differs, has rebuild()
 * replace the editors. An editor is tied to its shape by the index into mShapes, so the two lists
 * have to change together. Reads of the clip and the stream are guarded, with a neutral value
 * standing in when one fails.
 */
#include "app/views/movieview/stream_viewer.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <osg/NodeCallback>

#include "app/framework/controller.h"
#include "app/framework/copy_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/paste_node_cmd.h"
#include "app/models/clips/frame.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/shape_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/commands/vertex_commands.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/base_stream_frame.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/margins_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/osggui/event_handler.h"
#include "app/osggui/selection_controller.h"
#include "app/osggui/vertex_shape.h"
#include "app/ui/find_main_window.h"
#include "app/views/find_prototype.h"
#include "app/views/guarded.h"
#include "app/views/movieview/shape_controller.h"
#include "app/views/movieview/shape_editor.h"
#include "app/views/movieview/stream_owner.h"
#include "app/views/view_resources.h"
#include "core/exception/exception.h"

namespace marquelle::app::views {
namespace {

// The root's update callback: the overlay follows the model once per update traversal.
class RefreshCallback : public osg::NodeCallback {
 public:
  // The viewer is held as a plain pointer, and the root that owns this callback is reference
  // counted and can outlive it; hence forget().
  explicit RefreshCallback(StreamViewer* viewer) : mViewer(viewer) {}
  // Refreshes before descending, so children swapped by a rebuild are in place when the traversal
  // walks them. An OSG node callback replaces the node's own traversal: without the traverse()
  // call the update callbacks of the shape nodes below would not run.
  void operator()(osg::Node* node, osg::NodeVisitor* visitor) override {
    if (mViewer != nullptr) mViewer->refresh();
    traverse(node, visitor);
  }
  // After this a scene that still holds the root just traverses it.
  void forget() { mViewer = nullptr; }

 private:
  StreamViewer* mViewer;
};

// Adds nothing when the subject has no prototype of the kind, when the lookup is empty, or when
// the lookup knows no action for the prototype, so callers can ask for a command without checking
// first.
template <class Kind>
void addActionOf(QMenu* menu, const ActionLookup& lookup, const framework::BaseSubject* subject) {
  framework::Command* prototype = findPrototype<Kind>(subject);
  if (prototype == nullptr || !lookup) return;
  if (QAction* action = lookup(*prototype)) menu->addAction(action);
}

}  // namespace

StreamViewer::StreamViewer(StreamOwner* owner) : mOwner(owner) {
  initViewResources();
  mSelectionController = new osggui::SelectionController(false);
  mShapeController = new ShapeController(this);
  mSelectionController->setController(mShapeController.get());
  // An owner without an event handler still gets a drawn overlay, but its shapes receive no
  // pointer events through this controller.
  if (osggui::EventHandler* handler = mOwner->getEventHandler())
    handler->addController(mSelectionController.get());
  mRoot = new osg::Group;
  mRoot->setUpdateCallback(new RefreshCallback(this));
  // The connection is made once, here: a controller instance created later would not trigger
  // redraws.
  if (framework::Controller* controller = framework::Controller::instance())
    connect(controller, &framework::Controller::finished, this, &StreamViewer::finished);
  mAdjustMarginsAction = new QAction(
      QIcon(":/icons/custom_resources/16x16icons/adjust_frame_margins.png"),
      QObject::tr("Adjust Margins"), this);
  mAdjustMarginsAction->setWhatsThis(
      QObject::tr("Tool for adjusting frame margins and identifying the image"));
  mAdjustMarginsAction->setCheckable(true);
  mAdjustMarginsAction->setChecked(false);
  connect(mAdjustMarginsAction, &QAction::triggered, this, &StreamViewer::switchAdjustMargin);
  // The toolbar belongs to the main window and is shared when it exists already. The action is a
  // child of this object, so Qt takes it off the toolbar when the viewer goes.
  if (QMainWindow* window = ui::findMainWindow()) {
    mToolBar = window->findChild<QToolBar*>("clipToolbar");
    if (mToolBar == nullptr) {
      mToolBar = new QToolBar(QObject::tr("Movie Viewer Tools"), window);
      window->addToolBar(Qt::TopToolBarArea, mToolBar);
    }
    mToolBar->addAction(mAdjustMarginsAction);
  }
  mAdjustMarginsAction->setVisible(false);
}

StreamViewer::~StreamViewer() {
  // The controller goes with the main window's destructor body, before its views: Qt's own
  // disconnection at destruction is all that is needed, and the instance is not asked for.
  if (auto* refresh = dynamic_cast<RefreshCallback*>(mRoot->getUpdateCallback())) refresh->forget();
  // The getter captures this object, so it must be gone before the stream can call it again.
  // mStream is null if the stream was deleted first.
  if (mStream) mStream->setVertexGetter({});
  // The event handler lets go of the controller while it still exists. The editors are dropped
  // next, ahead of the shape controller they were created with.
  if (osggui::EventHandler* handler = mOwner->getEventHandler()) {
    handler->removeController(mSelectionController.get());
    handler->reset();
  }
  mEditors.clear();
  mRoot->removeChildren(0, mRoot->getNumChildren());
  mShapeController = nullptr;
  mSelectionController = nullptr;
  mShapes.clear();
}

void StreamViewer::requestRedraw() { mOwner->requestRedraw(); }

// Moves the connections and the vertex getter from the old node to the new one. The previous node
// is taken from the members, not from the second argument. The editors stay as they are until the
// next refresh(), which compares the new node's shapes with the old ones.
void StreamViewer::setNode(framework::BaseNode* current, framework::BaseNode*) {
  if (mStream) {
    disconnect(mStream, nullptr, this, nullptr);
    mStream->setVertexGetter({});
    mSelectionController->select(nullptr);
  }
  if (mMovieNode) disconnect(mMovieNode, nullptr, this, nullptr);
  mControlFrame = dynamic_cast<models::ControlFrameNode*>(current);
  mStream = current == nullptr ? nullptr : current->findAncestor<models::StreamNode>();
  mMovieNode = dynamic_cast<models::BaseMovieNode*>(current);
  // A new selection may report an unreadable frame once more.
  mReportedUnreadableFrame = false;
  if (mStream) {
    connect(mStream, &framework::BaseSubject::subjectChanged, this, &StreamViewer::handleChange);
    mStream->setVertexGetter(
        [this](int shape, std::vector<int>& vertices) { getSelectedVertices(shape, vertices); });
  }
  if (mMovieNode)
    connect(mMovieNode, &framework::BaseSubject::subjectChanged, this,
            &StreamViewer::handleChange);
  // setChecked() does not emit triggered, so switchAdjustMargin() is not reached from here and the
  // redraw is requested explicitly below.
  mAdjustMarginsAction->setChecked(false);
  updateMarginsAction();
  requestRedraw();
}

// Null covers three cases alike: no movie node, a clip without margins, and a lookup that failed.
std::shared_ptr<models::ShapeSubject> StreamViewer::marginsSubject() const {
  std::shared_ptr<models::ShapeSubject> margins;
  if (!mMovieNode) return margins;
  // A project whose analysable clips follow another first child refuses its clip lookup.
  guarded("reading the clip's margins", [&] { margins = mMovieNode->connectSubject(); });
  return margins;
}

// A stream takes precedence: while one is selected the action is hidden, just as currentShapes()
// then ignores its check mark.
void StreamViewer::updateMarginsAction() {
  mAdjustMarginsAction->setVisible(!mStream && marginsSubject() != nullptr);
}

void StreamViewer::handleChange(const framework::BaseSubject&, bool) { requestRedraw(); }

void StreamViewer::finished(const framework::CommandPtr&) { requestRedraw(); }

void StreamViewer::switchAdjustMargin(bool) { requestRedraw(); }

models::VideoClipModel* StreamViewer::clip() const {
  models::VideoClipModel* clip = nullptr;
  if (mMovieNode) guarded("reading the clip", [&] { clip = mMovieNode->getVideoClipModel(); });
  return clip;
}

// The frame is assigned last, so a failure on the way leaves -1, which callers pass on to the
// stream as it is.
int StreamViewer::getCurrentFrame() const {
  int frame = -1;
  models::VideoClipModel* model = clip();
  if (model == nullptr) return frame;
  guarded("reading the current frame", [&] {
    if (models::Playable* player = models::findPlayable(model)) frame = player->getCurrentIndex();
  });
  return frame;
}

// A stream that cannot be read counts as not editable.
bool StreamViewer::isEditable() const {
  if (!mStream) return mAdjustMarginsAction->isChecked();
  bool editable = false;
  guarded("reading the stream", [&] { editable = mStream->hasControlFrameAt(getCurrentFrame()); });
  return editable;
}

int StreamViewer::getFrameWidth() const {
  int width = 0;
  if (models::VideoClipModel* model = clip())
    guarded("reading the frame size", [&] { width = model->getFrameWidth(); });
  return width;
}

int StreamViewer::getFrameHeight() const {
  int height = 0;
  if (models::VideoClipModel* model = clip())
    guarded("reading the frame size", [&] { height = model->getFrameHeight(); });
  return height;
}

// The result is finite and above zero in every case, which toPixel() relies on when it divides by
// it.
double StreamViewer::getPixelAspect() const {
  double aspect = 1.0;
  models::VideoClipModel* model = clip();
  if (model == nullptr) return aspect;
  guarded("reading the pixel aspect", [&] {
    models::Playable* player = models::findPlayable(model);
    models::Frame* frame = player == nullptr ? nullptr : player->getFrame();
    if (frame != nullptr) aspect = frame->getPixelAspectRatio();
  });
  // A frame that reports no usable aspect is drawn square.
  return std::isfinite(aspect) && aspect > 0.0 ? aspect : 1.0;
}

// The y axis is flipped because the scene's y grows upwards. With a height of 480 and an aspect of
// 1.5, pixel (100, 80) lands at (150, 400).
osg::Vec2 StreamViewer::toScene(const core::geometry::Point2<int>& pixel) const {
  return osg::Vec2(static_cast<float>(getPixelAspect() * pixel.mX),
                   static_cast<float>(getFrameHeight() - pixel.mY));
}

// The inverse of toScene(). With a height of 480 and an aspect of 1.5, a drag to (151, 399.4)
// gives 100.67 and 80.6, hence pixel (101, 81).
core::geometry::Point2<int> StreamViewer::toPixel(const osg::Vec2& scene) const {
  // std::lround rounds halves away from zero; far outside the frame is clamped by the commit.
  const auto rounded = [](double value) {
    // The limit of 1e9 fits a 32-bit int, so neither the rounding nor the cast can overflow on a
    // far-off position.
    return static_cast<int>(std::lround(std::clamp(value, -1e9, 1e9)));
  };
  return core::geometry::Point2<int>(rounded(scene.x() / getPixelAspect()),
                                     rounded(getFrameHeight() - scene.y()));
}

// A negative index is refused as well, before the cast to an unsigned type could turn it into a
// huge one.
models::ShapeSubjectPtr StreamViewer::getShape(int index) const {
  if (index < 0 || index >= static_cast<int>(mShapes.size()))
    throw core::exception::Exception("StreamViewer::getShape out of range");
  return mShapes[static_cast<std::size_t>(index)];
}

// The viewer keeps ownership. The next rebuild() can destroy the editor, so the pointer must not
// be kept across an update.
ShapeEditor* StreamViewer::findEditor(osggui::Active* active) const {
  for (const auto& editor : mEditors) {
    if (editor->ownsActive(active)) return editor.get();
  }
  return nullptr;
}

osggui::SelectionController* StreamViewer::getSelectionController() const {
  return mSelectionController.get();
}

// Matches by the editor's own index, not by its place in mEditors, since rebuild() skips shapes
// that got no editor. If shape 1 of three has none, mEditors[1] edits shape 2. The list is
// appended to, not cleared, and stays as it was when the shape has no editor.
void StreamViewer::getSelectedVertices(int shapeIndex, std::vector<int>& vertices) const {
  for (const auto& editor : mEditors) {
    if (editor->getIndex() != shapeIndex) continue;
    osggui::VertexShape* shape = editor->getShapeNode();
    if (shape == nullptr) return;
    for (int i = 0; i < shape->getNumVertices(); ++i) {
      if (mSelectionController->isSelected(shape->getVertexHandle(i))) vertices.push_back(i);
    }
    return;
  }
}

void StreamViewer::endDrags() {
  for (const auto& editor : mEditors) editor->endDrag();
}

// Expects an empty list, because a failing stream clears it entirely, including shapes added
// before the exception. A stream without a frame here leaves it empty too.
void StreamViewer::currentShapes(std::vector<models::ShapeSubjectPtr>& shapes) {
  if (mStream) {
    const int frame = getCurrentFrame();
    try {
      if (models::BaseStreamFrame* streamFrame = mStream->getStreamFrame(frame))
        streamFrame->getShapes(shapes);
    } catch (const std::exception& error) {
      // Between control frames of different layouts there is nothing to interpolate.
      shapes.clear();
      // This runs on each update traversal, so without the flag one bad frame would flood the log.
      if (!mReportedUnreadableFrame) {
        mReportedUnreadableFrame = true;
        viewLogger().beginReport(core::diagnostics::level::Warning)
            << "no stream shapes at frame " << frame << ": " << error.what();
        viewLogger().endReport();
      }
    }
    return;
  }
  if (mAdjustMarginsAction->isChecked()) {
    if (std::shared_ptr<models::ShapeSubject> margins = marginsSubject())
      shapes.push_back(std::move(margins));
  }
}

// mShapes is replaced even when the layout is unchanged: the editors stay, and getShape() hands
// them the current frame's subject under the same index. A polygon going from four to five
// vertices needs another handle, so that leads to a rebuild.
void StreamViewer::refresh() {
  const std::vector<models::ShapeSubjectPtr> previous = mShapes;
  mShapes.clear();
  currentShapes(mShapes);
  if (!models::StreamNode::isSameShapeLayout(previous, mShapes)) rebuild();
}

// Old nodes leave the scene and old editors are destroyed before the event handler is reset and
// new ones are made, so old and new handles do not coexist in the overlay.
void StreamViewer::rebuild() {
  mRoot->removeChildren(0, mRoot->getNumChildren());
  mShapes.clear();
  mEditors.clear();
  if (osggui::EventHandler* handler = mOwner->getEventHandler()) handler->reset();
  currentShapes(mShapes);
  // A shape whose editor fails or has no node is left undrawn but keeps its place in mShapes, so
  // the later indices stay right.
  for (int i = 0; i < static_cast<int>(mShapes.size()); ++i) {
    std::shared_ptr<ShapeEditor> editor;
    guarded("making a shape editor",
            [&] { editor = createShapeEditor(this, i, mShapeController.get()); });
    if (!editor || editor->getShapeNode() == nullptr) continue;
    mEditors.push_back(editor);
    mRoot->addChild(editor->getShapeNode());
  }
  mRoot->dirtyBound();
  updateMarginsAction();
}

void StreamViewer::addActions(QMenu* menu, ActionLookup lookup) {
  if (mStream) {
    addActionOf<models::commands::ConvertRectangleToQuad>(menu, lookup, mStream);
    addActionOf<models::commands::AddVertexCmd>(menu, lookup, mStream);
    addActionOf<models::commands::RemoveVertexCmd>(menu, lookup, mStream);
    // Decides between deleting the control frame here and creating one. If the stream cannot be
    // read, creating is offered.
    bool onControlFrame = false;
    guarded("reading the stream",
            [&] { onControlFrame = mStream->hasControlFrameAt(getCurrentFrame()); });
    if (onControlFrame)
      addActionOf<framework::DeleteNodeCmd>(menu, lookup, mStream);
    else
      addActionOf<models::commands::CreateControlFrameCmd>(menu, lookup, mStream);
  }
  if (mControlFrame) {
    // Cut and copy require the player to stand on the selected control frame; paste does not.
    if (mControlFrame->getFrameIndex() == getCurrentFrame()) {
      addActionOf<framework::CutNodeCmd>(menu, lookup, mStream);
      addActionOf<framework::CopyNodeCmd>(menu, lookup, mStream);
    }
    addActionOf<framework::PasteNodeCmd>(menu, lookup, mControlFrame);
  }
  // The viewer's own action, not a command, so it bypasses the lookup. The condition is the one
  // that shows it on the toolbar.
  if (!mStream && marginsSubject() != nullptr) menu->addAction(mAdjustMarginsAction);
}

}  // namespace marquelle::app::views
