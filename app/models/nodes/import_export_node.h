#pragma once

// ImportExportNode: the root of the import tree, which lists the movies and image sequences the
// user imported (ImportedMovieNode) and from which projects are made. It offers the three import
// commands (a movie file, the images of a directory, chosen image files) and nothing else. GUI
// thread only; not archived: imports belong to no project file.

#include "app/framework/root_node.h"

namespace marquelle::app::models {

class ImportExportNode : public framework::RootNode {
 public:
  // The tree may be null until a tree model shows the root.
  explicit ImportExportNode(framework::Tree* tree);
  ~ImportExportNode() override;

  // Empty: the root shows no text.
  QString name() const override;
};

}  // namespace marquelle::app::models
