/*
 * Makes a tree node out of imported files: it opens them as a clip it owns, takes its name from
 * the movie and replaces the generic delete and copy commands with those for a whole clip. The
 * public constructors with files lead to one private constructor and differ only in the failure
 * text. A node made for reading has no clip at first, so code that uses the clip has to allow for
 * null.
 */
#include "app/models/nodes/imported_movie_node.h"

#include <QFile>

#include "app/framework/copy_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/command_filters.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"

namespace marquelle::app::models {

ImportedMovieNode::ImportedMovieNode() : BaseImportNode(tr("Imported Movie")) { setUpCommands(); }

ImportedMovieNode::ImportedMovieNode(const std::string& file)
    : ImportedMovieNode(std::vector<std::string>{file},
                        "failed to open a movie from the given file") {}

ImportedMovieNode::ImportedMovieNode(const std::vector<std::string>& files)
    : ImportedMovieNode(files, "failed to open a movie from the given files") {}

ImportedMovieNode::ImportedMovieNode(const std::vector<std::string>& files, const char* failure)
    : BaseImportNode(tr("Imported Movie")),
      mVideoClipModel(std::make_unique<VideoClip>(files)),
      mFilenames(files) {
  const core::movie::Movie* movie = mVideoClipModel->getMovie();
  // A throw here destroys the members but does not run the destructor below, as the node was never
  // fully constructed.
  core::exception::throwUnless(movie != nullptr, failure);
  setName(QFile::decodeName(movie->getDisplayName().c_str()));
  setUpCommands();
}

// The body runs before the members are destroyed, so the work ends while the clip still exists; a
// base class destructor would come too late.
ImportedMovieNode::~ImportedMovieNode() { endMovieWork(); }

void ImportedMovieNode::setUpCommands() {
  // A cut is a delete.
  removeCommands(isOneOf<framework::DeleteNodeCmd, framework::CopyNodeCmd>);
  addCommand(commands::CloseCmd(*this));
  addCommand(commands::CreateSubClipCmd(*this));
  addCommand(commands::WriteMovieCommand(*this));
  addCommand(commands::WriteImagesCommand(*this));
}

VideoClipModel* ImportedMovieNode::getVideoClipModel() { return mVideoClipModel.get(); }

VideoClipModel* ImportedMovieNode::getVideoClip() { return mVideoClipModel.get(); }

QVariant ImportedMovieNode::data(int role) const {
  // Without a clip or a movie, and for roles other than the tool tip, the base class answers.
  const core::movie::Movie* movie = mVideoClipModel ? mVideoClipModel->getMovie() : nullptr;
  if (role != Qt::ToolTipRole || movie == nullptr) return BaseImportNode::data(role);
  return QFile::decodeName(sourceNameOf(*movie).c_str());
}

}  // namespace marquelle::app::models
