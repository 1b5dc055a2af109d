#pragma once

// The import commands of the import tree's root: each makes an imported-movie node of its file
// list and appends it to the root, undoably. One template, FileImportCmd<ImportType>, whose
// instances differ only in their menu text and in which dialog the user interface shows for them;
// the node decides from the names whether they make a movie file or an image sequence.
//
// The prototypes hold empty lists and are never executable; a clone gets its list (setFiles,
// setFile) before it runs. Every canExecute opens the listed files once more (a trial node),
// so a redo is offered only while they still open. GUI thread only.

#include <string>
#include <vector>

#include "app/framework/create_child_node_cmd.h"
#include "app/framework/node_serialization.h"

namespace marquelle::app::models::commands {

enum class ImportType : int {
  MovieFile = 0,       // "Import Movie File ..."
  ImageDirectory = 1,  // "Import Images from Directory ..."
  ImageFiles = 2,      // "Import Images ..."
};

template <ImportType Type>
class FileImportCmd : public framework::CreateChildNodeCmd {
 public:
  // The parent is the import root.
  explicit FileImportCmd(framework::BaseNode& root) : CreateChildNodeCmd(root) {}
  // The state, the parent and the list; no node made, no selection.
  FileImportCmd(const FileImportCmd& other) : CreateChildNodeCmd(other), mFiles(other.mFiles) {}

  framework::CommandPtr clone() const override;
  QString name() const override;
  // A new imported-movie node of the list; the clip's and the movie layer's failures pass
  // through.
  framework::BaseNodePtr makeChild() override;

  // A relative name is taken against the working folder now, where it was given.
  void setFiles(const std::vector<std::string>& files) {
    mFiles.clear();
    for (const std::string& file : files) mFiles.push_back(framework::absoluteFilename(file));
  }
  void setFile(const std::string& file) { setFiles({file}); }
  const std::vector<std::string>& getFiles() const { return mFiles; }

 private:
  std::vector<std::string> mFiles;
};

extern template class FileImportCmd<ImportType::MovieFile>;
extern template class FileImportCmd<ImportType::ImageDirectory>;
extern template class FileImportCmd<ImportType::ImageFiles>;

}  // namespace marquelle::app::models::commands
