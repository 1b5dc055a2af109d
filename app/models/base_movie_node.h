#pragma once

// BaseMovieNode: the base of the project-tree nodes that have a clip, which they hand to the
// views as a VideoClipModel, announcing a new clip object by clipModelChanged. It also keeps the
// global frame selection: the frame selector's QItemSelectionModel, which selects rows of one
// clip model at a time.
//
// GUI thread only, as every node.

#include <memory>

#include <QItemSelectionModel>
#include <QString>

#include "app/framework/node.h"

namespace marquelle::app::models {

class VideoClipModel;

class BaseMovieNode : public framework::Node {
  Q_OBJECT

 public:
  BaseMovieNode(const QString& typeName, const QString& name);
  ~BaseMovieNode() override;

  // The node's clip; null here and for a node without one.
  virtual VideoClipModel* getVideoClipModel();

  // The frame selector's selection, or null when none is registered or it has gone.
  static std::shared_ptr<QItemSelectionModel> getFrameSelection();
  // Registers the frame selector's selection (null unregisters it); held weakly, so that it
  // goes with its view.
  static void setFrameSelection(const std::shared_ptr<QItemSelectionModel>& selection);

 signals:
  // The node's clip model object changed.
  void clipModelChanged();
};

}  // namespace marquelle::app::models
