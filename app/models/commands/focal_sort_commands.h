#pragma once

// Order Frames by Focal Length (the background frames of a scene, the preview frames of an
// analysis: longest focal length first, equal ones in their previous order) and Set Frame
// Transparency... (one frame's alpha in an analysis). Undone by exchange: the first run of a sort
// works out the order, every later run and undo only swaps the lists. GUI thread only; the nodes
// belong to their trees.

#include <vector>

#include "app/framework/command.h"

namespace marquelle::app::models {
class AnalysisNodeImpl;
class BaseMovieNode;
class SceneNode;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// "Order Frames by Focal Length"; the kinds say which list of which node.
class FocalSortCmd : public framework::Command {
 public:
  explicit FocalSortCmd(BaseMovieNode& node);

  // Executable, zoom, at least one frame, and the node's clip has a camera move.
  bool canExecute() override;
  bool canUndo() override;
  QString name() const override;
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  virtual void getFrames(std::vector<int>& frames) = 0;
  virtual void setFrames(const std::vector<int>& frames) = 0;
  // Whether the clip is treated as zooming.
  virtual bool hasZoom() = 0;

 protected:
  // The same node and state; no frames.
  FocalSortCmd(const FocalSortCmd& other);

 private:
  void exchange();

  BaseMovieNode* mNode;
  std::vector<int> mFrames;
};

// The scene's background frames.
class FocalSortOnSet : public FocalSortCmd {
 public:
  explicit FocalSortOnSet(SceneNode& scene);
  framework::CommandPtr clone() const override;
  void getFrames(std::vector<int>& frames) override;
  void setFrames(const std::vector<int>& frames) override;
  bool hasZoom() override;

 private:
  FocalSortOnSet(const FocalSortOnSet& other) = default;
  SceneNode* mScene;
};

// The analysis's preview frames.
class FocalSortOnAnalysis : public FocalSortCmd {
 public:
  explicit FocalSortOnAnalysis(AnalysisNodeImpl& analysis);
  framework::CommandPtr clone() const override;
  void getFrames(std::vector<int>& frames) override;
  void setFrames(const std::vector<int>& frames) override;
  // The analyser's strategy includes zoom.
  bool hasZoom() override;

 private:
  FocalSortOnAnalysis(const FocalSortOnAnalysis& other) = default;
  AnalysisNodeImpl* mAnalysis;
};

// "Set Frame Transparency...": the viewer sends its current frame and a slider value. Executable
// only for a frame of the analysed clip and an alpha from 0 to 1: the value is saved with the
// project, and a frame outside the clip would carry it for no frame at all.
class SetAlphaCmd : public framework::Command {
 public:
  explicit SetAlphaCmd(AnalysisNodeImpl& analysis);
  framework::CommandPtr clone() const override;
  bool canExecute() override;
  bool canUndo() override;
  QString name() const override;
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  void setAlpha(int frame, double alpha);

 private:
  SetAlphaCmd(const SetAlphaCmd& other) = default;
  void exchange();

  AnalysisNodeImpl* mAnalysis;
  int mFrame = 0;
  double mAlpha = 0.0;
};

}  // namespace marquelle::app::models::commands
