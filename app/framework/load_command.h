#pragma once

// Open: reads a project file and attaches the project under the projects root, undoably (undo
// closes it again). A create-child command whose child is the node read from the file, read at
// most once per command. Instanced once, for the projects root (LoadCommand<models::Projects>),
// which registers its prototype; the opener clones it and sets the file name.
//
// Only the prototype stands so far: it has its menu text and clones, and is never executable
// (reading project files comes with their archived forms). GUI thread only.

#include <string>

#include <QObject>

#include "app/framework/create_child_node_cmd.h"

namespace marquelle::app::framework {

template <class Root>
class LoadCommand : public CreateChildNodeCmd {
 public:
  explicit LoadCommand(Root& root) : CreateChildNodeCmd(root), mProjects(&root) {}
  // The state, the root and the failed flag; no file name, no node, no selection.
  LoadCommand(const LoadCommand& other)
      : CreateChildNodeCmd(other), mProjects(other.mProjects), mLoadFailed(other.mLoadFailed) {}

  CommandPtr clone() const override { return std::make_shared<LoadCommand>(*this); }
  QString name() const override { return QObject::tr("Open..."); }
  QString progressText() const override { return QObject::tr("Opening"); }
  bool canExecute() override { return false; }
  BaseNodePtr makeChild() override { return BaseNodePtr(); }

  void setFilename(const std::string& filename) { mFilename = filename; }
  const std::string& getFilename() const { return mFilename; }
  Root* getProjects() const { return mProjects; }

 private:
  std::string mFilename;
  Root* mProjects;
  bool mLoadFailed = false;
};

}  // namespace marquelle::app::framework
