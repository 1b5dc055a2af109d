/*
 * Builds the import node from the command's file list and picks the menu text by import type.
 */
#include "app/models/commands/file_import_cmd.h"

#include "app/models/nodes/imported_movie_node.h"

namespace marquelle::app::models::commands {

template <ImportType Type>
framework::CommandPtr FileImportCmd<Type>::clone() const {
  return std::make_shared<FileImportCmd>(*this);
}

template <ImportType Type>
QString FileImportCmd<Type>::name() const {
  switch (Type) {
    case ImportType::MovieFile:
      return QObject::tr("Import Movie File ...");
    case ImportType::ImageDirectory:
      return QObject::tr("Import Images from Directory ...");
    case ImportType::ImageFiles:
      // Leaves the switch for the return below, which also gives the function a result on every
      // path.
      break;
  }
  return QObject::tr("Import Images ...");
}

template <ImportType Type>
framework::BaseNodePtr FileImportCmd<Type>::makeChild() {
  return std::make_shared<ImportedMovieNode>(mFiles);
}

// The member bodies live in this source and the header declares these instances extern, so a
// further import type needs a line in both places to link.
template class FileImportCmd<ImportType::MovieFile>;
template class FileImportCmd<ImportType::ImageDirectory>;
template class FileImportCmd<ImportType::ImageFiles>;

}  // namespace marquelle::app::models::commands
