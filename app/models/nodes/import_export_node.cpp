/*
 * Sets up the import root: a nameless node whose commands import movies and images.
 */
#include "app/models/nodes/import_export_node.h"

#include "app/models/commands/file_import_cmd.h"

namespace marquelle::app::models {

using commands::FileImportCmd;
using commands::ImportType;

ImportExportNode::ImportExportNode(framework::Tree* tree) : RootNode(tree) {
  // The order fixes the indices by which commands are fetched: 0 movie file, 1 image directory.
  addCommand(FileImportCmd<ImportType::MovieFile>(*this));
  addCommand(FileImportCmd<ImportType::ImageDirectory>(*this));
  addCommand(FileImportCmd<ImportType::ImageFiles>(*this));
}

ImportExportNode::~ImportExportNode() = default;

QString ImportExportNode::name() const { return QString(); }

}  // namespace marquelle::app::models
