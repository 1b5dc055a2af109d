/*
 * Checks how projects are found, named and given a directory, what the clones of their file
 * commands carry over, and when a project shows the "*" of unsaved changes. The plain tests use a
 * project or a root without a tree. The ProjectMark tests put a project under a root in a tree and
 * run scripted commands through a controller, so that notices reach Project::treeChanged through
 * the tree's signal; a few emit that signal directly. The mark is read back from the project's
 * name.
 */
#include "app/models/nodes/project.h"

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/load_command.h"
#include "app/framework/node.h"
#include "app/framework/save_command.h"
#include "app/framework/tree.h"
#include "app/models/commands/close_cmd.h"
#include "app/models/nodes/projects.h"
#include "core/diagnostics/handler.h"
#include "core/diagnostics/logger.h"
#include "core/diagnostics/logger_configuration.h"
#include "testing/scripted_command.h"
#include "testing/tree_model_checker.h"

namespace marquelle::app::models {
namespace {

using framework::Command;
using marquelle::testing::ScriptedCommand;

// Needs no file on disk: setFilename only stores the path and names the project after its last
// component.
std::shared_ptr<Project> makeProject(const std::string& path) {
  auto project = std::make_shared<Project>();
  project->setFilename(path);
  return project;
}

TEST(Projects, TakesProjectsOnly) {
  Projects root(nullptr, nullptr);
  EXPECT_TRUE(root.canAttach(std::make_shared<Project>()));
  EXPECT_FALSE(root.canAttach(std::make_shared<framework::Node>("Test", "plain")));
  EXPECT_TRUE(root.name().isEmpty());
}

TEST(Projects, FindsAProjectByItsExactPath) {
  Projects root(nullptr, nullptr);
  const auto lower = makeProject("a/shot.prj");
  const auto upper = makeProject("a/Shot.prj");
  root.addChild(lower);
  root.addChild(upper);
  EXPECT_EQ(lower, root.findProject("a/shot.prj"));
  EXPECT_EQ(upper, root.findProject("a/Shot.prj"));
  // The path is compared as text and not normalised, so a doubled slash, a trailing blank or a
  // leading "./" finds nothing, even where a file system would reach the same file.
  EXPECT_EQ(nullptr, root.findProject("a//shot.prj"));
  EXPECT_EQ(nullptr, root.findProject("a/shot.prj "));
  EXPECT_EQ(nullptr, root.findProject("./a/shot.prj"));
}

TEST(Projects, ALoadedProjectTakesItsPathAndANonProjectLeavesAMessage) {
  Projects root(nullptr, nullptr);
  // Planted so that the empty error at the end shows that a successful load clears an older
  // message.
  root.getLoadError() = "an earlier failure";
  const auto project = std::make_shared<Project>();
  root.handleProjectLoaded(project, "films/take.prj");
  EXPECT_EQ("films/take.prj", project->getFilename());
  EXPECT_EQ("take.prj", project->getPlainName().toStdString());
  EXPECT_TRUE(root.getLoadError().empty());

  root.handleProjectLoaded(std::make_shared<framework::Node>("Test", "plain"), "films/x.prj");
  EXPECT_EQ("project file holds no project", root.getLoadError());
}

TEST(Project, IsNamedAfterTheLastComponentOfItsFile) {
  Project project;
  EXPECT_EQ("Project:Project", project.name().toStdString());
  project.setFilename("dir/shot.ext");
  EXPECT_EQ("Project:shot.ext", project.name().toStdString());
  EXPECT_EQ("dir", project.getDirectory());
  // With nothing after the slash there is no last component to take, and the name becomes ".".
  project.setFilename("dir/");
  EXPECT_EQ(".", project.getPlainName().toStdString());
}

TEST(Project, TheToolTipIsTheFilePath) {
  Project project;
  EXPECT_EQ("(unsaved)", project.data(Qt::ToolTipRole).toString().toStdString());
  // The path holds UTF-8 bytes outside ASCII. Tool tip and name both go through QFile::decodeName,
  // and a conversion byte by byte would fail the two comparisons.
  project.setFilename("films/\xc3\xa9t\xc3\xa9.prj");
  EXPECT_EQ(QString::fromUtf8("films/\xc3\xa9t\xc3\xa9.prj"),
            project.data(Qt::ToolTipRole).toString());
  EXPECT_EQ(QString::fromUtf8("\xc3\xa9t\xc3\xa9.prj"), project.getPlainName());
}

// Only a project below a project is tried here. Project::canAttach does take analysable, scene and
// conditioned clip nodes.
TEST(Project, HoldsNoChildKindYetAndHasNoClip) {
  Project project;
  EXPECT_FALSE(project.canAttach(std::make_shared<Project>()));
  // Without an analysable clip a project has no clip, as any node without one; nor, without a
  // file, a directory.
  EXPECT_EQ(nullptr, project.getVideoClipModel());
  EXPECT_THROW(project.getDirectory(), std::logic_error);
}

// The open and save-as flows fill in clones of these prototypes: a clone starts without a file
// name, and Save As keeps the relative-path choice.
TEST(Project, FileCommandClonesStartWithoutAFileName) {
  Projects root(nullptr, nullptr);
  // Open is the first command the Projects constructor adds. Should the order change, the cast to
  // a reference throws and the test fails.
  auto& open = dynamic_cast<framework::LoadCommand<Projects>&>(root.command(0));
  open.setFilename("films/shot.prj");
  const auto openClone =
      std::dynamic_pointer_cast<framework::LoadCommand<Projects>>(open.clone());
  ASSERT_TRUE(openClone);
  EXPECT_EQ("", openClone->getFilename());
  EXPECT_EQ(&root, openClone->getProjects());
  EXPECT_TRUE(openClone->isUndoable());

  Project project;
  const int count = project.commandCount();
  // Project::setUpCommands adds Save, Save As and Close last, in that order, so they are counted
  // from the end: count - 3 is Save and count - 2 is Save As, however many commands the base
  // classes put in front.
  auto& save = dynamic_cast<framework::SaveCommand<Project>&>(project.command(count - 3));
  EXPECT_EQ(&project, &save.getProject());
  EXPECT_FALSE(save.isUndoable());
  auto& saveAs = dynamic_cast<framework::SaveAsCommand<Project>&>(project.command(count - 2));
  EXPECT_TRUE(saveAs.getUseRelativePaths());
  saveAs.setFilename("films/other.prj");
  // The prototype starts with true, so only a changed value can show that the clone copies the
  // choice instead of taking the default.
  saveAs.setUseRelativePaths(false);
  const auto saveAsClone =
      std::dynamic_pointer_cast<framework::SaveAsCommand<Project>>(saveAs.clone());
  ASSERT_TRUE(saveAsClone);
  EXPECT_EQ("", saveAsClone->getFilename());
  EXPECT_FALSE(saveAsClone->getUseRelativePaths());
  EXPECT_EQ(&project, &saveAsClone->getProject());
}

// A project under the projects root of a tree, changed by scripted commands through the
// controller, as the user's edits change it.
class ProjectMark : public ::testing::Test {
 protected:
  ProjectMark() : mTree(&mController, false) {}

  // The root gets the tree in its constructor, because Projects::doAttach connects a project to
  // treeChanged only when there is a tree. Without that connection no edit would reach the mark.
  void SetUp() override {
    mRoot = std::make_shared<Projects>(&mTree, nullptr);
    mTree.setRoot(mRoot);
    mProject = makeProject("films/shot");
    mRoot->addChild(mProject);
  }

  // The command's subject is mProject, which makes this project the top of the resulting notice,
  // the one case that Project::treeChanged counts.
  std::shared_ptr<ScriptedCommand> edit(const QString& name) {
    auto command =
        std::make_shared<ScriptedCommand>(name, mProject.get(), ScriptedCommand::Script());
    mController.execute(command);
    return command;
  }

  std::string mark() const { return mProject->name().toStdString(); }

  framework::Controller mController{20};
  framework::Tree mTree;
  void TearDown() override {
    EXPECT_TRUE(mChecker.complaints().isEmpty()) << mChecker.complaints().join("\n").toStdString();
  }

  marquelle::testing::TreeModelChecker mChecker{&mTree};
  std::shared_ptr<Projects> mRoot;
  std::shared_ptr<Project> mProject;
};

TEST_F(ProjectMark, AnEditMarksTheProjectAndItsUndoClearsTheMark) {
  EXPECT_EQ("Project:shot", mark());
  edit("edit");
  EXPECT_EQ("*Project:shot", mark());
  mController.undo();
  EXPECT_EQ("Project:shot", mark());
  mController.redo();
  EXPECT_EQ("*Project:shot", mark());
}

// The edit moves the position to 1, which is saved. The undo takes it to 0, unlike the saved 1,
// and the redo brings the same command serial, so the position steps back to 1 and the mark goes.
TEST_F(ProjectMark, SavedThenUndoneThenRedoneIsTheSavedState) {
  edit("edit");
  mProject->setSaved();
  EXPECT_EQ("Project:shot", mark());
  mController.undo();
  EXPECT_EQ("*Project:shot", mark());
  mController.redo();
  EXPECT_EQ("Project:shot", mark());
}

TEST_F(ProjectMark, SavedThenUndoneThenEditedOtherwiseStaysModified) {
  edit("first");
  mProject->setSaved();
  mController.undo();
  // The position is 0 with "first" still ahead. Another serial cuts the history to length 0, and
  // the saved position 1, now beyond it, is dropped.
  edit("other");
  EXPECT_EQ("*Project:shot", mark());
  // The saved state is gone from the history: no way back reaches it.
  mController.undo();
  EXPECT_EQ("*Project:shot", mark());
  mController.redo();
  EXPECT_EQ("*Project:shot", mark());
}

TEST_F(ProjectMark, TheTwoNoticesOfOneLongCommandsEndAreOneChange) {
  ScriptedCommand::Script script;
  script.executeResult = Command::Executing;
  auto command = std::make_shared<ScriptedCommand>("long", mProject.get(), script);
  mController.execute(command);
  // Ends the command that execute left running. Were its two notices counted separately, the
  // position would be 2 and the single undo below would leave the mark on.
  command->setStateAndNotify(Command::Executed, true);
  EXPECT_EQ("*Project:shot", mark());
  mController.undo();
  EXPECT_EQ("Project:shot", mark());
}

// Such a notice has serial 0, which is never taken for a redo, so it is always appended. The first
// one moves the position to 1, which is saved, and the second moves it to 2.
TEST_F(ProjectMark, ANoticeOutsideAnyCommandIsAChangeOfItsOwn) {
  mProject->notifyChanged();
  EXPECT_EQ("*Project:shot", mark());
  mProject->setSaved();
  mProject->notifyChanged();
  EXPECT_EQ("*Project:shot", mark());
}

// Both projects are connected to the same signal, so both slots run; the comparison of top with
// this keeps the change from counting in the wrong one.
TEST_F(ProjectMark, ChangesOfAnotherProjectDoNotCount) {
  const auto other = makeProject("films/other");
  mRoot->addChild(other);
  auto command = std::make_shared<ScriptedCommand>("edit", other.get(), ScriptedCommand::Script());
  mController.execute(command);
  EXPECT_EQ("*Project:other", other->name().toStdString());
  EXPECT_EQ("Project:shot", mark());
}

TEST_F(ProjectMark, AClosedProjectStopsCounting) {
  edit("edit");
  mProject->setSaved();
  auto close = std::make_shared<commands::CloseCmd>(*mProject);
  mController.execute(close);
  ASSERT_EQ(Command::Executed, close->getState());
  EXPECT_EQ(0, mRoot->childCount());
  // Emitted by hand, since the closed project is no longer in the tree. Projects::removeChildAt
  // has disconnected it, so the position stays at the saved one.
  emit mTree.treeChanged(mProject.get(), false);
  EXPECT_EQ("Project:shot", mark());
  // Back in the tree it counts again.
  mController.undo();
  ASSERT_EQ(1, mRoot->childCount());
  emit mTree.treeChanged(mProject.get(), false);
  EXPECT_EQ("*Project:shot", mark());
}

TEST_F(ProjectMark, AnUndoBeyondTheHistoryIsLoggedAndLeavesTheProjectModified) {
  // The logger keeps the handler, so the stream outlives the test.
  static std::ostringstream log;
  // Logging is switched on for this test only. The earlier state is kept and put back, so that
  // later tests do not depend on the order of running.
  const bool enabled = core::diagnostics::isEnabled();
  core::diagnostics::setEnabled(true);
  core::diagnostics::setLoggerLevel("app.models", core::diagnostics::level::Warning,
                                    std::make_shared<core::diagnostics::StreamHandler>(log));
  // At position 0 there is nothing to step back over, so the slot warns and drops the saved point
  // instead of counting below zero or throwing.
  EXPECT_NO_THROW(emit mTree.treeChanged(mProject.get(), true));
  core::diagnostics::setLoggerLevel("app.models", core::diagnostics::level::Nothing, nullptr);
  core::diagnostics::setEnabled(enabled);
  EXPECT_NE(std::string::npos, log.str().find("invalid project dirty count"));
  EXPECT_EQ("*Project:shot", mark());
  // Counting goes on from there.
  edit("edit");
  // The position goes to 1 and back to 0, but the saved point stays dropped, so only a new
  // setSaved could clear the mark.
  mController.undo();
  EXPECT_EQ("*Project:shot", mark());
}

}  // namespace
}  // namespace marquelle::app::models
