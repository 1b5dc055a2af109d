/*
 * Ties the main window's actions to the commands of the selected node. Registration records for
 * each action a command type, a slot, an enablement rule and whether ancestors may supply the
 * command. Selecting a subject, moving to another frame or stopping playback runs an enablement
 * pass, which looks up each managed action's command and sets visibility, state and text before it
 * refills the create chooser. The pass needs the player of the subject's clip, so mMovieNode and
 * mClipModel follow the subject and are let go as soon as they no longer match it.
 */
#include "app/main_command_handler.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

#include <exception>

#include "app/framework/base_node.h"
#include "app/framework/base_subject.h"
#include "app/framework/controller.h"
#include "app/framework/copy_node_cmd.h"
#include "app/framework/cut_node_cmd.h"
#include "app/framework/delete_node_cmd.h"
#include "app/framework/load_command.h"
#include "app/framework/node_command.h"
#include "app/framework/paste_node_cmd.h"
#include "app/framework/rename_cmd.h"
#include "app/framework/save_command.h"
#include "app/main_window.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/analyse_camera_cmd.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/camera_move_timeline_commands.h"
#include "app/models/commands/clear_analysis_cmd.h"
#include "app/models/commands/clipboard_commands.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/commands/conditioned_clip_commands.h"
#include "app/models/commands/create_project_cmd.h"
#include "app/models/commands/create_scene_cmd.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/commands/focal_sort_commands.h"
#include "app/models/commands/frame_selection_commands.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/commands/playback_commands.h"
#include "app/models/commands/render_commands.h"
#include "app/models/commands/rolling_shutter_commands.h"
#include "app/models/commands/save_all_cmd.h"
#include "app/models/commands/scene_commands.h"
#include "app/models/commands/shape_commands.h"
#include "app/models/commands/stream_commands.h"
#include "app/models/commands/sub_clip_commands.h"
#include "app/models/commands/validate_clip_cmd.h"
#include "app/models/commands/vertex_commands.h"
#include "app/models/commands/write_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/rolling_shutter_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "app/start_up.h"
#include "app/ui/details_message_box.h"
#include "core/exception/exception.h"
#include "ui_main_window.h"

namespace marquelle::app {

using framework::CommandPtr;
namespace commands = models::commands;

const char* const kProjectFileExtension = ".mqs";

namespace {

// The test passes for classes derived from Kind as well, and gives false for a null subject.
template <class Kind>
std::function<bool(framework::BaseSubject*)> isA() {
  return [](framework::BaseSubject* subject) { return dynamic_cast<Kind*>(subject) != nullptr; };
}

// Enablement runs by itself on selection and frame changes, so its faults go to logShellError and
// not to the message box of reportError.
void logEnablementFault(const std::string& text) {
  logShellError("the enablement of the actions stopped: " + text);
}

}  // namespace

// QFile::encodeName gives the bytes Qt itself uses for file names, and QFile::decodeName is its
// inverse.
std::string toFileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The handler keeps a reference to the window and reaches the form through it on each pass, so the
// window must stay valid for as long as the handler is in use.
MainCommandHandler::MainCommandHandler(MainWindow& window)
    : ui::CommandHandler(&window.getController()), mMainWindow(window) {
  // Registration comes before the rest, because the pass at the end of this constructor walks the
  // lists that registerAction fills.
  registerActions();
  registerDialogActions();

  // handlesSubject accepts a subject when one of these tests passes, so a node type that derives
  // from none of these classes is turned away until it gets an entry here.
  mSubjectTests = {isA<models::ImportExportNode>(),  isA<models::ImportedMovieNode>(),
                   isA<models::VideoClipNode>(),     isA<models::Projects>(),
                   isA<models::Project>(),           isA<models::AnalysableNode>(),
                   isA<models::AnalysisNode>(),      isA<models::StreamsNode>(),
                   isA<models::StreamNode>(),        isA<models::ControlFrameNode>(),
                   isA<models::SceneNode>(),         isA<models::CameraMoveNode>(),
                   isA<models::OutputClipNode>(),    isA<models::ConditionedClipNode>(),
                   isA<models::BackgroundClipNode>(), isA<models::ForegroundClipNode>(),
                   isA<models::RollingShutterNode>()};

  Ui_MainWindow& form = window.getForm();
  // Made without a parent: QToolBar::addWidget takes ownership of it, so nothing here deletes it.
  mCreateChooser = new QComboBox;
  mCreateChooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  form.editToolbar->addSeparator();
  form.editToolbar->addWidget(mCreateChooser);
  form.editToolbar->addAction(form.actionCreate);
  form.editToolbar->addSeparator();
  // A failed connect converts to false, and construction then ends with an exception instead of
  // leaving a Create button that does nothing.
  core::exception::throwUnless(
      connect(form.actionCreate, &QAction::triggered, this, &MainCommandHandler::handleCreate),
      "failed to connect actionCreate triggered signal");
  form.menuFile->addSeparator();
  form.menuFile->addAction(form.actionFileExit);
  core::exception::throwUnless(
      connect(form.actionFileExit, &QAction::triggered, this, &MainCommandHandler::handleExit),
      "failed to connect actionFileExit triggered signal");

  updateRecentFileMenus();
  checkActionEnablement();
}

MainCommandHandler::~MainCommandHandler() = default;

// After the slot come three choices: whether ancestors are searched for the command, which rule
// keeps the enabled state, and whether the action is hidden while no command is found for it.
void MainCommandHandler::registerActions() {
  Ui_MainWindow& f = mMainWindow.getForm();
  using H = MainCommandHandler;
  using namespace commands;
  namespace fw = framework;
  // An unmanaged action goes into neither the base handler's list nor the idle list, and
  // nameAncestorActions skips it, so a pass changes neither its enabled state nor its text.
  registerAction<FileImportCmd<ImportType::MovieFile>>(f.actionImportMovie, &H::handleImportMovie,
                                                       true, EnableUnmanaged, false);
  registerAction<FileImportCmd<ImportType::ImageDirectory>>(
      f.actionImportDirectory, &H::handleImportDirectory, true, EnableUnmanaged, false);
  registerAction<FileImportCmd<ImportType::ImageFiles>>(
      f.actionImportImages, &H::handleImportImages, true, EnableUnmanaged, false);
  registerAction<PlayCmd>(f.actionPlay, &H::handle, false, EnableWhenExecutable, false);
  // The handleCreateDelete slot is for commands that work on the tree's current selection: it
  // hands that selection to a NodeCommand before running it, which the plain handle slot is not
  // given here.
  registerAction<fw::DeleteNodeCmd>(f.actionRemove, &H::handleCreateDelete, false,
                                    EnableWhenExecutable, true);
  registerAction<RewindCmd>(f.actionRewind, &H::handle, false, EnableWhenExecutable, false);
  registerAction<FastFwdCmd>(f.actionFfwd, &H::handle, false, EnableWhenExecutable, false);
  registerAction<GoLastFrameCmd>(f.actionGoLastFrame, &H::handle, false, EnableWhenExecutable,
                                 false);
  registerAction<SelectAllCmd>(f.actionSelectAll, &H::handle, false, EnableWhenExecutable, false);
  registerAction<ClearSelectionCmd>(f.actionClearSelection, &H::handle, false,
                                    EnableWhenExecutable, false);
  registerAction<InvertSelectionCmd>(f.actionInvertSelection, &H::handle, false,
                                     EnableWhenExecutable, false);
  registerAction<CreateSubClipCmd>(f.actionCreate_Subclip, &H::handleCreateDelete, false,
                                   EnableWhenExecutable, true);
  registerAction<CreateProjectCmd>(f.actionCreate_Project, &H::handleCreateProject, false,
                                   EnableWhenExecutable, true);
  // With EnableWhenSubjectIdle the pass in this file decides by itself: the action is enabled when
  // its command is found and the command's subject is not busy.
  registerAction<fw::RenameCmd>(f.actionRename, &H::handleRename, false, EnableWhenSubjectIdle,
                                false);
  registerAction<fw::SaveCommand<models::Project>>(f.actionFileSave, &H::handleSave, true,
                                                   EnableWhenExecutable, false);
  registerAction<fw::SaveAsCommand<models::Project>>(f.actionFileSaveAs, &H::handleSaveAs, true,
                                                     EnableWhenSubjectIdle, false);
  registerAction<fw::LoadCommand<models::Projects>>(f.actionFileOpen, &H::handleOpen, true,
                                                    EnableUnmanaged, false);
  registerAction<DropFramesCmd>(f.actionDrop_Frames, &H::handle, false, EnableWhenExecutable,
                                true);
  registerAction<CreateAnalysisCmd>(f.actionNew_Analysis, &H::handleCreateDelete, false,
                                    EnableWhenExecutable, true);
  registerAction<ClearAnalysisCmd>(f.actionClearAnalysis, &H::handle, false, EnableWhenExecutable,
                                   true);
  registerAction<AnalyseCameraCmd>(f.actionStartAnalysis, &H::handle, false, EnableWhenExecutable,
                                   true);
  registerAction<AnalyseCameraSelectedFramesCmd>(f.actionAnalyseSelectedFrames, &H::handle, false,
                                                 EnableWhenExecutable, true);
  registerAction<SetPreviewFramesCmd>(f.actionUnpin_All, &H::handle, false, EnableWhenExecutable,
                                      true);
  registerAction<CreateStreamCmd>(f.actionCreate_Stream, &H::handleCreateDelete, false,
                                  EnableWhenExecutable, true);
  // The ancestor search lets this action work from a node below the one that carries the command.
  // Its text then follows the command found, through nameAncestorActions.
  registerAction<CreateControlFrameCmd>(f.actionCreate_Control_Frame, &H::handleCreateDelete,
                                        true, EnableWhenExecutable, true);
  // Each template argument makes a type of its own, so the two scene actions have different keys
  // and findActionOfCommand can tell them apart. The output clip and stream commands below rely on
  // the same.
  registerAction<CreateSceneCmd<false>>(f.actionCreateScene, &H::handleCreateDelete, false,
                                        EnableWhenExecutable, true);
  registerAction<CreateSceneCmd<true>>(f.actionCreate_Scene_Transfer_Transparency,
                                       &H::handleCreateDelete, false, EnableWhenExecutable, true);
  registerAction<CloseCmd>(f.actionClose, &H::handleClose, true, EnableWhenExecutable, false);
  registerAction<fw::CopyNodeCmd>(f.actionEditCopy, &H::handle, false, EnableWhenExecutable,
                                  false);
  registerAction<fw::CutNodeCmd>(f.actionEditCut, &H::handleCreateDelete, false,
                                 EnableWhenExecutable, false);
  registerAction<fw::PasteNodeCmd>(f.actionEditPaste, &H::handleCreateDelete, true,
                                   EnableWhenExecutable, false);
  registerAction<SaveAllCmd>(f.actionFileSaveAll, &H::handleSaveAll, true, EnableUnmanaged,
                             false);
  registerAction<CopyGeometryCmd>(f.actionCopyGeometry, &H::handle, false, EnableWhenExecutable,
                                  true);
  registerAction<PasteGeometryCmd>(f.actionPasteGeometry, &H::handle, false, EnableWhenExecutable,
                                   true);
  registerAction<CreateCameraMove>(f.actionCreate_Camera_Move, &H::handleCreateDelete, false,
                                   EnableWhenExecutable, true);
  registerAction<CreateCameraMoveFromSource>(f.actionCreate_Camera_Move_From_Original,
                                             &H::handleCreateDelete, false, EnableWhenExecutable,
                                             true);
  registerAction<SmoothCamera>(f.actionSmooth, &H::handle, false, EnableWhenExecutable, true);
  registerAction<CopyFrameGeometryCmd>(f.actionCopy_Frame_Geometry, &H::handle, false,
                                       EnableWhenExecutable, true);
  registerAction<PasteFrameGeometryCmd>(f.actionPaste_Frame_Geometry, &H::handle, false,
                                        EnableWhenExecutable, true);
  registerAction<CopyInputClipCmd>(f.actionCopyInputClip, &H::handle, false, EnableWhenExecutable,
                                   true);
  registerAction<CreateOutputClipCmd<models::OutputClipNode>>(
      f.actionCreateOutputClip, &H::handleCreateDelete, false, EnableWhenExecutable, true);
  registerAction<CreateOutputClipCmd<models::BackgroundClipNode>>(
      f.actionCreateBackgroundClip, &H::handleCreateDelete, false, EnableWhenExecutable, true);
  registerAction<CreateOutputClipCmd<models::ForegroundClipNode>>(
      f.actionCreateForegroundClip, &H::handleCreateDelete, false, EnableWhenExecutable, true);
  registerAction<RenderCommand>(f.actionRender, &H::handle, false, EnableWhenExecutable, true);
  registerAction<RenderSelectedFramesCmd>(f.actionRender_Selected_Frames, &H::handle, false,
                                          EnableWhenExecutable, true);
  registerAction<CameraControlFrame>(f.actionCamera_Control_Frame, &H::handle, false,
                                     EnableWhenExecutable, true);
  registerAction<WriteConditionedClipCmd>(f.actionWriteConditionedClip, &H::handle, false,
                                          EnableWhenExecutable, true);
  registerAction<CreateAnalysableCmd>(f.actionCreateAnalysable, &H::handleCreateDelete, false,
                                      EnableWhenExecutable, true);
  registerAction<ConvertRectangleToQuad>(f.actionConvertRectangleToPolygon, &H::handle, true,
                                         EnableWhenExecutable, true);
  registerAction<AddVertexCmd>(f.actionInsertVertex, &H::handle, true, EnableWhenExecutable,
                               true);
  registerAction<RemoveVertexCmd>(f.actionRemoveVertex, &H::handle, true, EnableWhenExecutable,
                                  true);
  registerAction<FocalSortOnAnalysis>(f.actionSort_Pinned_Frames, &H::handle, false,
                                      EnableWhenExecutable, true);
  registerAction<FocalSortOnSet>(f.actionSort_Background_Frames, &H::handle, false,
                                 EnableWhenExecutable, true);
  registerAction<CreateRollingShutterCmd>(f.actionCreateRollingShutter, &H::handleCreateDelete,
                                          false, EnableWhenExecutable, true);
  registerAction<DeleteRollingShutterCmd>(f.actionRemoveRollingShutter, &H::handleCreateDelete,
                                          false, EnableWhenExecutable, true);
  registerAction<ValidateClipCmd>(f.actionValidateClip, &H::handle, false, EnableWhenExecutable,
                                  true);
  registerAction<CreateStreamsCmd<models::StreamsNode::Avoidance>>(
      f.actionCreate_Avoidance_Stream, &H::handleCreateDelete, false, EnableWhenExecutable, true);
  registerAction<CreateStreamsCmd<models::StreamsNode::Inclusion>>(
      f.actionCreate_Background_Inclusion_Stream, &H::handleCreateDelete, false,
      EnableWhenExecutable, true);
}

// A hidden action starts invisible and a pass shows it only while its command is found. The others
// stay visible and are at most greyed. The enablement rule picks the list that a pass will use for
// the action.
void MainCommandHandler::registerAction(std::type_index commandType, QAction* action, Slot slot,
                                        bool searchAncestors, Enablement enablement,
                                        bool hidden) {
  if (hidden) mHiddenActions.append(action);
  action->setVisible(!hidden);
  connect(action, &QAction::triggered, this, slot);
  if (enablement == EnableWhenExecutable) addAction(action);
  if (enablement == EnableWhenSubjectIdle) mIdleSubjectActions.append(action);
  // The form's own text is stored now, since nameAncestorActions later overwrites the action's
  // text and needs this copy to put it back.
  mRegistrations.push_back({commandType, action, searchAncestors, enablement, action->text()});
}

// The result points into mRegistrations, or is null for an action that was not registered. Use it
// at once and do not keep it across a later registration.
const MainCommandHandler::ActionRegistration* MainCommandHandler::findRegistration(
    const QAction* action) const {
  for (const ActionRegistration& registration : mRegistrations)
    if (registration.action == action) return &registration;
  return nullptr;
}

bool MainCommandHandler::isRegistered(const QAction* action) const {
  return findRegistration(action) != nullptr;
}

// Compares the exact dynamic type, so a command class derived from a registered one finds no
// action unless it is registered too. If two actions shared a command type, the first registered
// would win.
QAction* MainCommandHandler::findActionOfCommand(const framework::Command& command) {
  const std::type_index type(typeid(command));
  for (const ActionRegistration& registration : mRegistrations)
    if (registration.commandType == type) return registration.action;
  return nullptr;
}

// The base handler's search goes first, and the ancestors are tried only if it finds nothing and
// the registration allows it. The result is null for an unregistered action, for one without the
// ancestor search, and when the subject is not a BaseNode.
CommandPtr MainCommandHandler::findCommandOfAction(QAction* action) {
  if (CommandPtr command = ui::CommandHandler::findCommandOfAction(action)) return command;
  const ActionRegistration* registration = findRegistration(action);
  auto* node = dynamic_cast<framework::BaseNode*>(getSubject());
  if (!registration || !registration->searchAncestors || !node) return {};
  // The nearest ancestor wins. With C selected under B under A, and a matching command on both B
  // and A but none on C, the command comes from B.
  for (framework::BaseNode* ancestor = node->parent(); ancestor; ancestor = ancestor->parent())
    for (int i = 0; i < ancestor->commandCount(); ++i) {
      const framework::Command& prototype = ancestor->command(i);
      // The prototype stays with its node and the caller gets a clone, so a selection set on the
      // command later does not stick to the node.
      if (findActionOfCommand(prototype) == action) return prototype.clone();
    }
  return {};
}

bool MainCommandHandler::handlesSubject(framework::BaseSubject* subject) {
  if (!subject) return false;
  for (const auto& test : mSubjectTests)
    if (test(subject)) return true;
  return false;
}

// Moves the handler to another subject. The old subject is disconnected while getSubject still
// returns it, then the base handler is switched, and only then are the actions and the clip
// connections brought up to date.
void MainCommandHandler::setSubject(framework::BaseSubject* subject) {
  if (framework::BaseSubject* current = getSubject()) {
    disconnect(current, &framework::BaseSubject::subjectChanged, this,
               &MainCommandHandler::handleSubjectChanged);
    // A context menu on the selected node sets it again: its dialogs keep their edits.
    if (current != subject) closeModelessDialogs();
  }
  if (!subject) {
    ui::CommandHandler::setSubject(nullptr);
    // Only the node is cleared here. The pass that follows finds a clip held without a node, and
    // letGoOfGoneMovieNode then disconnects and clears that too.
    mMovieNode = nullptr;
    checkActionEnablement();
    return;
  }
  // The disconnect above also runs when the same subject is set again, so there is one connection
  // afterwards and a change is not handled twice.
  connect(subject, &framework::BaseSubject::subjectChanged, this,
          &MainCommandHandler::handleSubjectChanged);
  ui::CommandHandler::setSubject(subject);
  // In this pass a former movie node no longer equals the subject, so it is let go with its clip,
  // and a clip still playing there cannot hold the pass back. The call after it connects the new
  // subject's clip.
  checkActionEnablement();
  handleSubjectChanged(*subject, false);
}

// Both arguments are ignored, as the subject is read again from the base handler. A subject that
// is not a movie node leaves mMovieNode null, and handleClipModelChanged then drops whatever clip
// is still held.
void MainCommandHandler::handleSubjectChanged(const framework::BaseSubject&, bool) {
  if (mMovieNode)
    disconnect(mMovieNode, &models::BaseMovieNode::clipModelChanged, this,
               &MainCommandHandler::handleClipModelChanged);
  mMovieNode = dynamic_cast<models::BaseMovieNode*>(getSubject());
  if (mMovieNode)
    connect(mMovieNode, &models::BaseMovieNode::clipModelChanged, this,
            &MainCommandHandler::handleClipModelChanged);
  handleClipModelChanged();
}

// Drops the node and clip when they no longer belong to the subject, and returns true if it did.
// It only compares the node's address and disconnects from it, so it asks the node for nothing.
// Callers run it before they use mClipModel.
bool MainCommandHandler::letGoOfGoneMovieNode() {
  models::BaseMovieNode* node = mMovieNode.data();
  // There are two cases with nothing to do: no node and no clip, or a node that is still the
  // subject. A null node with a clip still held goes on, so that the clip is released.
  if (node == nullptr ? !mClipModel : static_cast<framework::BaseSubject*>(node) == getSubject())
    return false;
  if (node)
    disconnect(node, &models::BaseMovieNode::clipModelChanged, this,
               &MainCommandHandler::handleClipModelChanged);
  mMovieNode = nullptr;
  if (mClipModel) {
    // Null for the signal and the slot removes every connection from the clip to this handler, so
    // a connection added later to the same pair needs no line of its own here.
    disconnect(mClipModel, nullptr, this, nullptr);
    if (models::Playable* player = models::findPlayable(mClipModel))
      disconnect(player, nullptr, this, nullptr);
  }
  mClipModel = nullptr;
  return true;
}

// Old connections are removed before new ones are made, so repeated calls for the same clip leave
// a single set. A clip for which findPlayable returns null is kept but gets no connections.
void MainCommandHandler::handleClipModelChanged() {
  // A going node's clip is not asked for: its destructors may be under way.
  if (letGoOfGoneMovieNode()) return;
  if (mClipModel) {
    disconnect(mClipModel, nullptr, this, nullptr);
    if (models::Playable* player = models::findPlayable(mClipModel)) {
      disconnect(player, nullptr, this, nullptr);
    }
  }
  mClipModel = nullptr;
  if (!mMovieNode) return;
  // An exception must not leave a slot and run on into Qt's event handling. One from
  // getVideoClipModel is logged, and the handler carries on as if the node had no clip.
  try {
    mClipModel = mMovieNode->getVideoClipModel();
  } catch (...) {
    logEnablementFault(describeCurrentException());
    mClipModel = nullptr;
  }
  if (!mClipModel) return;
  if (models::Playable* player = models::findPlayable(mClipModel)) {
    connect(player, &models::Playable::playing, this, &MainCommandHandler::handlePlayStateChange);
    connect(mClipModel, &QObject::destroyed, this, &MainCommandHandler::handleClipDestroyed);
    connect(player, &models::Playable::frameChanged, this,
            &MainCommandHandler::handleFrameSelectionChange);
  }
}

// QObject emits destroyed from its own destructor, when the derived parts of the clip are already
// gone. So the pointer is only cleared, and the clip is not asked for its player.
void MainCommandHandler::handleClipDestroyed() { mClipModel = nullptr; }

// The state is asked of the player and not taken from the argument, and no player counts as
// stopped. Starting needs no pass, since one would return at once while playing. Stopping runs
// one, which catches up on the frames that went by.
void MainCommandHandler::handlePlayStateChange(bool) {
  letGoOfGoneMovieNode();
  models::Playable* player = mClipModel ? models::findPlayable(mClipModel) : nullptr;
  QPushButton* button = mMainWindow.getForm().playpauseButton;
  if (player && player->isPlaying()) {
    button->setChecked(true);
    return;
  }
  button->setChecked(false);
  checkActionEnablement();
}

// The current frame decides, for one, whether the camera move action adds or removes a control
// frame, so each frame change asks for a pass.
void MainCommandHandler::handleFrameSelectionChange() { checkActionEnablement(); }

// The way in to a pass for callers in slots: nothing thrown by it gets out. After a fault the pass
// has ended early, and the actions it had not reached keep their former state.
void MainCommandHandler::checkActionEnablement() {
  try {
    checkEnablementPass();
  } catch (...) {
    logEnablementFault(describeCurrentException());
  }
}

// The order matters. Visibility, enabled state and text are settled first, and the chooser is
// filled after them because it reads all three from the actions.
void MainCommandHandler::checkEnablementPass() {
  letGoOfGoneMovieNode();
  models::Playable* player = mClipModel ? models::findPlayable(mClipModel) : nullptr;
  // Without this return, each frame shown during playback or scrubbing would search the commands
  // of all the managed actions again.
  if (player && (player->isPlaying() || player->isScrubbing())) return;

  // Finding the command is enough to show the action. One whose command exists but cannot run now
  // stays visible, and only its enabled state tells.
  for (QAction* action : mHiddenActions) action->setVisible(findCommandOfAction(action) != nullptr);
  for (QAction* action : mIdleSubjectActions) {
    const CommandPtr command = findCommandOfAction(action);
    framework::BaseSubject* subject = command ? command->subject() : nullptr;
    // No command disables the action, a command without a subject enables it, and otherwise the
    // subject must not be busy.
    action->setEnabled(command && (!subject || !subject->isBusy()));
  }
  ui::CommandHandler::checkActionEnablement();
  nameAncestorActions();
  // Must follow the steps that hide and disable, as it shows two of those actions again with an
  // explanation.
  tellWhereSubclipsAreMade();

  Ui_MainWindow& form = mMainWindow.getForm();
  // One action carries both labels, chosen by the player's current frame. If frame 40 is a control
  // frame, the action offers to remove it there and to add one at frame 41. It is registered
  // without the ancestor search, so nameAncestorActions does not overwrite this text.
  if (auto* cameraMove = dynamic_cast<models::CameraMoveNode*>(getSubject()); cameraMove && player) {
    if (cameraMove->isControlFrame(player->getCurrentIndex())) {
      form.actionCamera_Control_Frame->setIcon(
          QIcon(":/icons/custom_resources/16x16icons/delete_keyframe.png"));
      form.actionCamera_Control_Frame->setText(QObject::tr("Remove Control Frame"));
    } else {
      form.actionCamera_Control_Frame->setIcon(
          QIcon(":/icons/custom_resources/16x16icons/add_keyframe.png"));
      form.actionCamera_Control_Frame->setText(QObject::tr("Add Control Frame"));
    }
  }
  updateCreateChooser();
  mMainWindow.checkEnablement();
}

// An action that may act on an ancestor takes the name of the command it would run, so its text
// can change with the selection.
void MainCommandHandler::nameAncestorActions() {
  for (const ActionRegistration& registration : mRegistrations) {
    // The unmanaged ones (imports, Open, Save All) keep their menu's own words.
    if (!registration.searchAncestors || registration.enablement == EnableUnmanaged) continue;
    const CommandPtr command = findCommandOfAction(registration.action);
    // Falling back to the form's text matters when the selection moves to a node without the
    // command: the name of the former command would otherwise stay.
    registration.action->setText(command ? command->name() : registration.formText);
  }
}

// On an analysable node these two actions are greyed with a hint where to find them, instead of
// vanishing. For other subjects the pass's result stands.
void MainCommandHandler::tellWhereSubclipsAreMade() {
  if (!dynamic_cast<models::AnalysableNode*>(getSubject())) return;
  Ui_MainWindow& form = mMainWindow.getForm();
  // A project's clip is a copy of the movie's frames as they were chosen there.
  const std::pair<QAction*, QString> refusals[] = {
      {form.actionCreate_Subclip,
       tr("Subclips are made from an imported movie: select it under Imported movies")},
      {form.actionDrop_Frames,
       tr("Frames are dropped from the imported movie before its project is made: select it "
          "under Imported movies")}};
  for (const auto& [action, where] : refusals) {
    if (findCommandOfAction(action)) continue;
    // Both actions are registered as hidden, so the pass has just made them invisible for lack of
    // a command.
    action->setVisible(true);
    action->setEnabled(false);
    action->setToolTip(where);
    action->setStatusTip(where);
  }
}

// Mirrors the enabled entries of the Create menu in the toolbar's chooser. The menu is read on the
// first call only, so an action added to it later is not picked up.
void MainCommandHandler::updateCreateChooser() {
  Ui_MainWindow& form = mMainWindow.getForm();
  if (!mCreateMenuRead) {
    mCreateMenuActions = form.menuCreate->actions();
    mCreateMenuRead = true;
  }
  QList<QAction*> enabled;
  bool anyVisible = false;
  for (QAction* action : mCreateMenuActions) {
    if (!action->isVisible()) continue;
    anyVisible = true;
    if (action->isEnabled()) enabled.append(action);
  }
  // The menu stays open to the user while it has a visible entry, even if all are greyed. This is
  // set before the early return, because visibility can change while the list of enabled actions
  // stays the same.
  form.menuCreate->setEnabled(anyVisible);
  // An unchanged list returns here and so keeps the user's choice, which clear would lose. The
  // flag lets the first call through even when the list is empty and equals the empty
  // mCreateActions, so that the chooser and the Create button get disabled.
  if (mCreateChooserFilled && enabled == mCreateActions) return;
  mCreateChooserFilled = true;
  mCreateActions = enabled;
  if (!mCreateChooser) return;
  mCreateChooser->clear();
  // Item i of the chooser stands for mCreateActions[i], which handleCreate relies on, so the two
  // must be filled together and in the same order.
  for (QAction* action : mCreateActions) mCreateChooser->addItem(action->text());
  mCreateChooser->setEnabled(!mCreateActions.isEmpty());
  form.actionCreate->setEnabled(!mCreateActions.isEmpty());
}

// The recent files are added only on a root: imports for the root of the import tree, projects for
// the root of the project tree. The roots are recognised by address.
void MainCommandHandler::createActions(QList<QAction*>& actions, bool includeDisabled) {
  ui::CommandHandler::createActions(actions, includeDisabled);
  framework::BaseSubject* subject = getSubject();
  if (!subject) return;
  if (subject == mMainWindow.getImportBinding().getRoot().get())
    actions.append(mRecentImportActions);
  else if (subject == mMainWindow.getProjectBinding().getRoot().get())
    actions.append(mRecentProjectActions);
}

// Fills a context menu, or another widget, with the subject's actions, grouped by the main menu
// they come from and in that menu's order.
void MainCommandHandler::addActions(QWidget* widget, bool includeDisabled) {
  QList<QAction*> list;
  createActions(list, includeDisabled);
  Ui_MainWindow& form = mMainWindow.getForm();
  struct Group {
    QString title;
    QList<QAction*> actions;
  };
  std::vector<Group> groups;
  for (QMenu* menu : {form.menuFile, form.menuCreate, form.menuEdit, form.menuClip,
                      form.menuView}) {
    Group group{menu->title(), {}};
    for (QAction* action : menu->actions())
      if (list.removeAll(action) > 0) group.actions.append(action);
    if (!group.actions.isEmpty()) groups.push_back(group);
  }
  // What no menu claimed, such as the recent files, makes a last group. Having no title, it is
  // never turned into a submenu.
  if (!list.isEmpty()) groups.push_back({QString(), list});
  auto* menu = qobject_cast<QMenu*>(widget);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) {
      if (menu) {
        menu->addSeparator();
      } else {
        // A plain QWidget has no addSeparator, so an action marked as separator does the job. The
        // widget is its parent and deletes it.
        auto* separator = new QAction(widget);
        separator->setSeparator(true);
        widget->addAction(separator);
      }
    }
    const Group& group = groups[i];
    // Only a large group beside others becomes a submenu. Four actions from Edit and two from Clip
    // give an Edit submenu, a separator and Clip's two in line, while the same four from Edit
    // alone all stay in line.
    if (menu && !group.title.isEmpty() && group.actions.size() > 3 && groups.size() > 1)
      menu->addMenu(group.title)->addActions(group.actions);
    else
      widget->addActions(group.actions);
  }
}

// The index is -1 without a chooser or a chosen item, and nothing happens then. Triggering the
// chosen action makes it the sender, so its slot looks up that action's command and not one for
// the Create button.
void MainCommandHandler::handleCreate() {
  const int index = mCreateChooser ? mCreateChooser->currentIndex() : -1;
  if (index >= 0 && index < mCreateActions.size())
    mCreateActions[index]->activate(QAction::Trigger);
}

// sender() is only set while a signal is being handled, so the action is taken from it first. A
// call from elsewhere, or from a sender that is not an action, goes to the base handler.
void MainCommandHandler::handleCreateDelete() {
  if (auto* action = qobject_cast<QAction*>(sender())) {
    guarded(action->text(), [&] { handleCreateDelete(findCommandOfAction(action)); });
    return;
  }
  handle();
}

// The selection has to be set before execute, as the command works on it. A null command fails the
// cast too and, like one that is not a NodeCommand, is left to the base handler.
void MainCommandHandler::handleCreateDelete(const CommandPtr& command) {
  if (auto* nodeCommand = dynamic_cast<framework::NodeCommand*>(command.get())) {
    nodeCommand->setSelection(mMainWindow.getCurrentSelection());
    execute(command);
    return;
  }
  handle();
}

// Runs a flow started by an action and turns whatever it throws into a message box, so that no
// exception reaches Qt. The description must be fetched inside the catch, while the exception is
// still current.
void MainCommandHandler::guarded(const QString& operation, const std::function<void()>& flow) {
  try {
    flow();
  } catch (...) {
    // Menu texts mark their shortcut letter with an ampersand, so "&Remove" is reported as
    // "Remove". The text is copied first because remove changes the string in place.
    reportError(QString(operation).remove('&'), QString::fromStdString(describeCurrentException()));
  }
}

void MainCommandHandler::reportError(const QString& operation, const QString& message) {
  ui::showDetailsMessageBox(&mMainWindow, tr("Marquelle"),
                            tr("Oops! Sorry, but an error has occured."),
                            tr("The operation ") + operation + tr(" has failed."),
                            tr("The error message is: ") + message, QMessageBox::Ok,
                            QMessageBox::Ok);
}

// The command may be null, and the report then names no operation.
void MainCommandHandler::handleErrorOccured(const CommandPtr& command, const QString& message) {
  reportError(command ? command->name() : QString(), message);
}

void MainCommandHandler::failed(const CommandPtr& command, const QString& message) {
  // A message of six characters or fewer counts as no information: "failed" has six and is
  // replaced by the general sentence, while one of seven is shown on a line of its own.
  const QString informative =
      message.size() > 6 ? "\n" + message : tr("sorry, no detailed error information is available");
  ui::showDetailsMessageBox(&mMainWindow, tr("Marquelle"),
                            tr("The request \"") + (command ? command->name() : QString()) +
                                tr("\" failed."),
                            informative, QString(), QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace marquelle::app
