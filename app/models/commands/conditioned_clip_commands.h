#pragma once

// The commands of a conditioned (exposure-balanced) clip node: its properties (where the
// conditioned clip is written and the pattern of its file names) and Open for Analysis, which
// makes a new analysable node of the project over a copy of the written clip. GUI thread only.

#include "app/framework/command.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/models/output/output_clip_properties.h"

namespace marquelle::app::models {
class BaseMovieNode;
class ConditionedClipNode;
class Project;
}  // namespace marquelle::app::models

namespace marquelle::app::models::commands {

// "<the node's name> Properties...": execute, undo and redo exchange the held record with the
// node's, which refreshes its clip. Refused, with its undo, while the node writes, and for a
// file name pattern the writer cannot take as it stands (a conversion other than one number, a
// directory part).
class SetConditionedClipPropertiesCmd : public framework::Command {
 public:
  // The default record: an empty path, "%04d.tif".
  explicit SetConditionedClipPropertiesCmd(ConditionedClipNode& node) : mNode(&node) {}
  SetConditionedClipPropertiesCmd(const SetConditionedClipPropertiesCmd& other)
      : Command(other), mNode(other.mNode), mProperties(other.mProperties) {}

  bool canExecute() override;
  bool canUndo() override;
  framework::CommandPtr clone() const override;
  QString name() const override;
  // The conditioned clip node.
  framework::BaseSubject* subject() const override;
  int doExecute() override;
  int doUndo() override;

  // The node's record, for the dialog to start from; not the held one.
  OutputClipProperties getProperties() const;
  void setProperties(const OutputClipProperties& properties) { mProperties = properties; }

 private:
  void exchange();

  ConditionedClipNode* mNode;
  OutputClipProperties mProperties;
};

// Open for Analysis: a new analysable node of the project over a copy of the clip the source's
// writer has written; refused before there is one.
class CreateAnalysableCmd : public framework::CreateChildNodeCmd {
 public:
  CreateAnalysableCmd(Project& project, BaseMovieNode& source);
  CreateAnalysableCmd(const CreateAnalysableCmd& other);

  // The written clip exists, and the base check.
  bool canExecute() override;
  framework::CommandPtr clone() const override;
  // "Open for Analysis"
  QString name() const override;
  framework::BaseNodePtr makeChild() override;

 private:
  BaseMovieNode* mSource;
};

}  // namespace marquelle::app::models::commands
