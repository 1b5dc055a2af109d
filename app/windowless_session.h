#pragma once

// The window's two trees without the window: the tree of imported movies and the tree of
// projects, under one controller, with a selection in each. Commands run through the controller to
// their end, as the window runs them, for the demo project's maker and the benchmarks of the road
// from an imported clip to its renders.

#include <memory>
#include <string>
#include <typeinfo>

#include "app/framework/command.h"
#include "app/framework/controller.h"
#include "app/framework/create_child_node_cmd.h"
#include "app/framework/selection.h"
#include "app/framework/tree.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/projects.h"
#include "core/exception/exception.h"

namespace marquelle::app {

class WindowlessSession {
 public:
  // A command that runs longer than the limit is cancelled and counts as failed.
  explicit WindowlessSession(double longestCommandSeconds = 600.0);

  // Runs the command through the controller until it ends; throws unless it ends executed, with
  // the controller's error where it gave one.
  void run(const framework::CommandPtr& command);

  // Runs a command that makes a node, and gives the node it made, of the kind asked for.
  template <class Node>
  std::shared_ptr<Node> create(const std::shared_ptr<framework::CreateChildNodeCmd>& command) {
    run(command);
    auto node = std::dynamic_pointer_cast<Node>(command->getChild());
    core::exception::throwUnless(
        node != nullptr, command->name().toStdString() + " made no node of the kind expected");
    return node;
  }

  framework::Controller& controller() { return mController; }
  models::ImportExportNode& importRoot() { return *mImportRoot; }
  models::Projects& projects() { return *mProjects; }
  framework::Selection& importSelection() { return *mImportSelection; }
  framework::Selection& projectSelection() { return *mProjectSelection; }

 private:
  const double mLongestCommandSeconds;
  framework::Controller mController{50};
  framework::Tree mImportTree{&mController, false};
  framework::Tree mProjectTree{&mController, false};
  std::shared_ptr<models::ImportExportNode> mImportRoot;
  std::unique_ptr<framework::Selection> mImportSelection;
  std::shared_ptr<models::Projects> mProjects;
  std::unique_ptr<framework::Selection> mProjectSelection;
};

// A copy of the subject's command of the kind, ready to run; throws if the subject offers none.
template <class Kind>
std::shared_ptr<Kind> offeredCommand(const framework::BaseSubject& subject) {
  framework::Command* found =
      subject.findCommand([](const framework::Command& c) { return typeid(c) == typeid(Kind); });
  core::exception::throwUnless(found != nullptr,
                               std::string("no command ") + typeid(Kind).name() + " offered");
  return std::dynamic_pointer_cast<Kind>(found->clone());
}

}  // namespace marquelle::app
