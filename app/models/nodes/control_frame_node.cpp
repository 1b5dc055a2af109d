#include "app/models/nodes/control_frame_node.h"

#include <cmath>
#include <exception>

#include "app/framework/copy_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/nodes/command_filters.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {
namespace {

const QString& controlFrameTypeName() {
  static const QString name = QObject::tr("Control Frame");
  return name;
}

}  // namespace

ControlFrameNode::ControlFrameNode() : ControlFrameNode(0) {}

ControlFrameNode::ControlFrameNode(int frame)
    : BaseMovieChildNode(controlFrameTypeName(), controlFrameTypeName()), mFrame(frame) {
  keepOnlyPlayAndEditCommands();
}

ControlFrameNode::~ControlFrameNode() = default;

void ControlFrameNode::keepOnlyPlayAndEditCommands() {
  // Played from, deleted, cut (a delete) and copied; nothing else.
  removeCommands(
      isNoneOf<commands::PlayCmd, commands::RewindCmd, commands::FastFwdCmd,
               commands::GoLastFrameCmd, framework::DeleteNodeCmd, framework::CopyNodeCmd>);
}

QString ControlFrameNode::name() const {
  VideoClipModel* clip = nullptr;
  try {
    clip = const_cast<ControlFrameNode*>(this)->getVideoClipModel();
  } catch (const std::exception&) {
    // A movie node above that lacks its clip (a project without its clip) throws: no clip.
  }
  if (clip == nullptr) return tr("Control Frame (row %1, no clip)").arg(mFrame + 1);
  if (mFrame < 0 || mFrame >= clip->getFrameCount())
    return tr("Control Frame (row %1, outside the clip)").arg(mFrame + 1);
  return tr("Control Frame ") + QString::number(clip->getSourceFrameIndex(mFrame) + 1);
}

VideoClipModel* ControlFrameNode::getVideoClipModel() {
  return BaseMovieChildNode::getVideoClipModel();
}

void ControlFrameNode::restoreLinks(framework::BaseNode& /*root*/) {
  VideoClipModel* clip = getVideoClipModel();
  if (mWidth == 0 && mHeight == 0 && clip != nullptr) {
    mWidth = clip->getFrameWidth();
    mHeight = clip->getFrameHeight();
  }
}

void ControlFrameNode::setSelected(bool selected) {
  if (!selected) return;
  if (Playable* player = findPlayable(getVideoClipModel())) player->seek(mFrame, true, false);
}

int ControlFrameNode::getShapeCount() const { return static_cast<int>(mShapes.size()); }

const ShapeSubject& ControlFrameNode::shapeAt(int i) const {
  return *mShapes.at(static_cast<std::size_t>(i));
}

ShapeSubjectPtr ControlFrameNode::getShape(int i) {
  rescaleShapes();
  return mShapes.at(static_cast<std::size_t>(i));
}

void ControlFrameNode::rescaleShapes() {
  VideoClipModel* clip = getVideoClipModel();
  if (clip == nullptr) return;
  const int width = clip->getFrameWidth();
  const int height = clip->getFrameHeight();
  // A clip that does not know its frame size yet says nothing about the shapes' scale.
  if (width <= 0 || height <= 0) return;
  // No size of its own (a new frame, an old file, or a damaged one with half a size): the
  // vertices are taken as made for the clip's frames.
  if (mWidth <= 0 || mHeight <= 0) {
    mWidth = width;
    mHeight = height;
    return;
  }
  if (width == mWidth && height == mHeight) return;
  const double sx = static_cast<double>(width) / mWidth;
  const double sy = static_cast<double>(height) / mHeight;
  for (const ShapeSubjectPtr& shape : mShapes) {
    std::vector<core::geometry::Point2<int>> vertices;
    const int count = shape->getVertexCount();
    for (int v = 0; v < count; ++v) vertices.push_back(shape->getVertex(v));
    for (int v = 0; v < count; ++v) {
      core::geometry::Point2<int> vertex = vertices[static_cast<std::size_t>(v)];
      if (width != mWidth) vertex.mX = static_cast<int>(std::trunc(sx * vertex.mX));
      if (height != mHeight) vertex.mY = static_cast<int>(std::trunc(sy * vertex.mY));
      shape->setVertex(v, vertex);
    }
  }
  mWidth = width;
  mHeight = height;
}

void ControlFrameNode::connectShape(const ShapeSubjectPtr& shape) {
  connect(shape.get(), &framework::BaseSubject::subjectChanged, this,
          qOverload<const framework::BaseSubject&, bool>(&BaseMovieNode::handleChanged),
          Qt::UniqueConnection);
}

void ControlFrameNode::addShape(const ShapeSubject& shape) {
  ShapeSubjectPtr copy = shape.clone();
  // A margins rectangle's clone comes with its command already.
  if (!copy->hasEditCommand()) copy->createCommands();
  mShapes.push_back(copy);
  connectShape(copy);
}

void ControlFrameNode::removeShape(int i) {
  const ShapeSubjectPtr removed = mShapes.at(static_cast<std::size_t>(i));
  mShapes.erase(mShapes.begin() + i);
  disconnect(removed.get(), nullptr, this, nullptr);
}

void ControlFrameNode::insertShape(int i, const ShapeSubjectPtr& shape) {
  if (i < 0 || i > getShapeCount()) throw std::out_of_range("ControlFrameNode::insertShape");
  mShapes.insert(mShapes.begin() + i, shape);
  connectShape(shape);
}

void ControlFrameNode::replaceShapes(const std::vector<ShapeSubjectPtr>& replacements) {
  // The list may hold this frame's own shapes: keep them alive while the frame lets them go.
  const std::vector<ShapeSubjectPtr> kept = replacements;
  while (!mShapes.empty()) removeShape(getShapeCount() - 1);
  for (const ShapeSubjectPtr& shape : kept) addShape(*shape);
}

void ControlFrameNode::adoptReadShape(ShapeSubject* shape) {
  core::exception::throwUnless(shape != nullptr && shape->weak_from_this().expired(),
                               "ControlFrameNode, invalid shape in archive");
  mShapes.emplace_back(shape);
}

void ControlFrameNode::getShapePointers(std::vector<ShapeSubject*>& pointers) const {
  for (const ShapeSubjectPtr& shape : mShapes) pointers.push_back(shape.get());
}

void ControlFrameNode::connectShapes() {
  for (const ShapeSubjectPtr& shape : mShapes) {
    connectShape(shape);
    // A shape written with its command got it back as it was read.
    if (!shape->hasEditCommand()) shape->createCommands();
  }
}

}  // namespace marquelle::app::models
