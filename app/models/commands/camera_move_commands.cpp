#include "app/models/commands/camera_move_commands.h"

#include <memory>

#include "app/models/camera_move_node.h"
#include "app/models/playable.h"
#include "app/models/video_clip_model.h"

namespace marquelle::app::models::commands {

template <class Base>
framework::BaseSubject* CameraMoveCommand<Base>::subject() const {
  return mNode;
}

template class CameraMoveCommand<framework::Command>;
template class CameraMoveCommand<framework::UiCommand>;

#define MARQUELLE_CAMERA_MOVE_COMMAND(Name, text)                                     \
  framework::CommandPtr Name::clone() const { return std::make_shared<Name>(*this); } \
  QString Name::name() const { return QObject::tr(text); }

MARQUELLE_CAMERA_MOVE_COMMAND(RotateVirtualFrameCmd, "Rotate frame")
MARQUELLE_CAMERA_MOVE_COMMAND(SmoothCamera, "Smooth Camera Move")
MARQUELLE_CAMERA_MOVE_COMMAND(SetFocalLengthCmd, "Set focal length")
MARQUELLE_CAMERA_MOVE_COMMAND(SetFrameSizeCmd, "Camera Move Properties...")
MARQUELLE_CAMERA_MOVE_COMMAND(ExtendCameraMove, "Extend Camera Move...")
MARQUELLE_CAMERA_MOVE_COMMAND(CopyFrameGeometryCmd, "Copy Frame Geometry")
MARQUELLE_CAMERA_MOVE_COMMAND(PasteFrameGeometryCmd, "Paste Frame Geometry")

#undef MARQUELLE_CAMERA_MOVE_COMMAND

framework::CommandPtr CameraControlFrame::clone() const {
  return std::make_shared<CameraControlFrame>(*this);
}

QString CameraControlFrame::name() const {
  return getCameraMove().isControlFrame(currentFrame()) ? QObject::tr("Remove Control Frame")
                                                        : QObject::tr("Add Control Frame");
}

int CameraControlFrame::currentFrame() {
  const std::shared_ptr<QItemSelectionModel> selection = BaseMovieNode::getFrameSelection();
  if (!selection) return -1;
  auto* clip = dynamic_cast<VideoClipModel*>(selection->model());
  Playable* player = clip ? clip->getPlayable() : nullptr;
  return player ? player->getCurrentIndex() : -1;
}

}  // namespace marquelle::app::models::commands
