#pragma once

// Open: reads a project file and attaches the project under the projects root, undoably (undo
// closes it again). A create-child command whose child is the node read from the file, read at
// most once per command: the first canExecute that gets that far reads it, and the node read
// serves the execution and every redo. Instanced once, for the projects root
// (LoadCommand<models::Projects>), which registers its prototype; the opener clones it, sets the
// file name (which forgets any earlier read), asks canExecute and executes it. A read that
// failed leaves its message in the root's load-error text.
//
// The file is read by the root (Root::readProjectFile), through readNodeFile
// (node_serialization.h): the program's one archive reader, the closing root tag included, inside
// a BaseNode::LoadScope, so a damaged or hostile file gives a message and leaves nothing behind.
// GUI thread only.

#include <string>

#include <QObject>

#include "app/framework/create_child_node_cmd.h"
#include "app/framework/node_serialization.h"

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

  // A name longer than 4 characters; no open project of that file without unsaved changes; the
  // command executable and the root not busy; then the file read (once) and the root taking the
  // project. A failed read answers false from then on, its message in the root's load error.
  bool canExecute() override {
    if (mFilename.size() <= 4) return false;
    const auto open = mProjects->findProject(absoluteFilename(mFilename));
    if (open && !open->isModified()) return false;
    if (!isExecutable() || mNode->isBusy()) return false;
    if (mChild) return mNode->canAttach(mChild);
    if (mLoadFailed) return false;
    try {
      mChild = makeChild();
      mLoadFailed = !mChild;
      return mChild && mNode->canAttach(mChild);
    } catch (...) {
      mLoadFailed = true;
      return false;
    }
  }

  // The node read before, or the project read from the file now; empty when the read failed
  // (its message is the root's load error) or the file holds no project.
  BaseNodePtr makeChild() override {
    if (mChild) return mChild;
    const std::string path = absoluteFilename(mFilename);
    NodeFileRead read = mProjects->readProjectFile(path);
    if (read.failed) {
      mProjects->getLoadError() = read.message;
      return BaseNodePtr();
    }
    mProjects->handleProjectLoaded(read.node, path);
    if (!mProjects->getLoadError().empty()) return BaseNodePtr();
    return read.node;
  }

  // A new file: any earlier read, failed or not, is forgotten.
  void setFilename(const std::string& filename) {
    mFilename = filename;
    mChild.reset();
    mLoadFailed = false;
  }
  const std::string& getFilename() const { return mFilename; }
  Root* getProjects() const { return mProjects; }
  bool hasLoadFailed() const { return mLoadFailed; }

 private:
  std::string mFilename;
  Root* mProjects;
  bool mLoadFailed = false;
};

}  // namespace marquelle::app::framework
