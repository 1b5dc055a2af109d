#include "app/models/nodes/project.h"

#include <stdexcept>

#include <QFile>

#include "app/framework/edit_node_command.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/save_command.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/command_filters.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/scene_node.h"
#include "core/diagnostics/logger.h"
#include "core/movie/movie.h"
#include "core/utils/path_grammar.h"

namespace marquelle::app::models {
namespace {

void warn(const char* text) {
  static core::diagnostics::Logger* const logger = core::diagnostics::getLogger("app.models");
  if (!core::diagnostics::isEnabled() || !logger->isActive(core::diagnostics::level::Warning))
    return;
  logger->beginReport(core::diagnostics::level::Warning) << text;
  logger->endReport();
}

}  // namespace

Project::Project() : BaseMovieNode(tr("Project"), tr("Project")) { setUpCommands(); }

Project::Project(VideoClipModel& clip, const QString& name)
    : BaseMovieNode(tr("Project"), tr("Project")) {
  addChild(std::make_shared<AnalysableNode>(clip));
  setName(name);
  setUpCommands();
}

void Project::setUpCommands() {
  setNameIncludesTypeName(true);
  removeCommands(isOneOf<commands::CreateSubClipCmd, commands::DropFramesCmd, framework::RenameCmd,
                         framework::EditNodeCommand>);
  addCommand(framework::SaveCommand<Project>(*this));
  addCommand(framework::SaveAsCommand<Project>(*this, std::string(), true));
  addCommand(commands::CloseCmd(*this));
}

Project::~Project() = default;

bool Project::canAttach(const framework::BaseNodePtr& child) {
  return dynamic_cast<AnalysableNode*>(child.get()) != nullptr ||
         dynamic_cast<SceneNode*>(child.get()) != nullptr ||
         dynamic_cast<ConditionedClipNode*>(child.get()) != nullptr;
}

QString Project::name() const {
  const QString plain = BaseMovieNode::name();
  return isModified() ? tr("*") + plain : plain;
}

QVariant Project::data(int role) const {
  if (role != Qt::ToolTipRole) return BaseMovieNode::data(role);
  if (mFilename.empty()) return tr("(unsaved)");
  return QFile::decodeName(mFilename.c_str());
}

VideoClipModel* Project::getVideoClipModel() {
  // A project of scenes or conditioned clips alone has no clip, as any node without one.
  bool anyAnalysable = false;
  for (int i = 0; i < childCount() && !anyAnalysable; ++i)
    anyAnalysable = dynamic_cast<AnalysableNode*>(child(i).get()) != nullptr;
  if (!anyAnalysable) return nullptr;
  auto* analysable = dynamic_cast<AnalysableNode*>(child(0).get());
  VideoClipModel* clip = analysable == nullptr ? nullptr : analysable->getVideoClipModel();
  if (clip == nullptr) throw std::logic_error("project has no analysable child nodes");
  return clip;
}

bool Project::isModified() const { return mSaved != mPosition; }

void Project::setSaved() { mSaved = mPosition; }

void Project::setFilename(const std::string& path) {
  mFilename = path;
  setName(QFile::decodeName(core::utils::fileName(path).c_str()));
}

std::string Project::getDirectory() {
  if (!mFilename.empty()) return core::utils::parentDirectory(mFilename);
  VideoClipModel* clip = getVideoClipModel();
  // Without a file and without the first child's clip no directory is defined.
  if (clip == nullptr) throw std::logic_error("project has no analysable child nodes");
  const core::movie::Movie* movie = clip->getMovie();
  return movie == nullptr ? std::string() : movie->getDirectory();
}

void Project::treeChanged(const framework::BaseNode* top, bool undone) {
  if (top != this) return;
  const framework::Command::Notice notice = framework::Command::currentNotice();
  // The second notice of one setStateAndNotify is the change the first one counted.
  if (notice.call != 0 && notice.call == mLastCall) return;
  mLastCall = notice.call;
  if (undone) {
    if (mPosition == 0) {
      // Nothing of this project's to undo: the tree changed in a way its history does not know,
      // so its state is no longer the saved one. A slot must not throw.
      warn("invalid project dirty count");
      mSaved.reset();
      return;
    }
    --mPosition;
    // An undo of another run than the one counted here also leaves the history behind.
    if (mHistory[mPosition] != notice.serial) mSaved.reset();
    return;
  }
  if (notice.serial != 0 && mPosition < mHistory.size() && mHistory[mPosition] == notice.serial) {
    ++mPosition;
    return;
  }
  mHistory.resize(mPosition);
  if (mSaved && *mSaved > mPosition) mSaved.reset();
  mHistory.push_back(notice.serial);
  ++mPosition;
}

}  // namespace marquelle::app::models
