// The dialog-driven commands of the main window run from their actions: the dialog the action
// opens is answered as the user would, and what reaches the controller is read back. Cancel leaves
// no undo entry; an accepted change leaves one. The clip kinds a plain project lacks are tested on
// a copy of the demo project (testing/demo_copy.h) opened in the window.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/framework/controller.h"
#include "app/framework/selection.h"
#include "app/find_node.h"
#include "app/main_command_handler.h"
#include "app/main_window.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analysis_settings_commands.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "testing/demo_copy.h"
#include "testing/display.h"
#include "testing/indexed_clip_directory.h"
#include "testing/modal_answer.h"
#include "testing/temporary_directory.h"
#include "testing/signal_log.h"
#include "ui_main_window.h"

namespace {

using namespace marquelle::app;
using marquelle::testing::ModalAnswers;

// Looks the widget up by object name at any depth below the parent. A wrong name is recorded as a
// failure with the name, not fatally, and null comes back; the answers below use the result at
// once, so the names must match those of the forms.
template <class Widget>
Widget* child(QWidget& parent, const char* name) {
  auto* widget = parent.findChild<Widget*>(name);
  EXPECT_NE(nullptr, widget) << name;
  return widget;
}

// A window over a project made from a directory of indexed frames, the analysis selected.
class DialogCommands : public ::testing::Test {
 protected:
  // Brings up the window, imports the frames and lets Create Project build the tree the tests work
  // on. A failed ASSERT here ends the setup, and GoogleTest then skips the test's body but still
  // runs TearDown.
  void SetUp() override {
    // Must come before the window is made: setPath acts on QSettings objects created afterwards,
    // and the window's settings are to go to the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettings.path().string()));
    mWindow = std::make_unique<MainWindow>();
    ASSERT_TRUE(marquelle::testing::activate(*mWindow));
    // The 4 is the number of frames, on which the file count and the frame count in the tests
    // below rest.
    mFrames = marquelle::testing::writeIndexedClipDirectory(mFiles.path(), "frames", 4, 64, 64);
    mImported = std::make_shared<models::ImportedMovieNode>(mFrames);
    mWindow->getImportBinding().getRoot()->addChild(mImported);
    mWindow->getImportBinding().getSelection().select(mImported.get());
    form().actionCreate_Project->trigger();
    // Creation may run on through the event loop after trigger() returns, so the tree is read only
    // once the controller is idle.
    ASSERT_TRUE(marquelle::testing::processEventsUntil(
        [&] { return mWindow->getController().isIdle(); }, 120.0));
    auto& projects = *mWindow->getProjectBinding().getRoot();
    ASSERT_EQ(1, projects.childCount());
    auto project = projects.child(0);
    // The analysis sits two levels below the project, first child of its first child; a node of
    // another kind there gives a null cast and stops at the assertion.
    mAnalysis = std::dynamic_pointer_cast<models::AnalysisNode>(project->child(0)->child(0));
    ASSERT_TRUE(mAnalysis);
  }
  void TearDown() override {
    EXPECT_EQ(0, mAnswers.unexpected());
    // The window goes while mAnswers still exists: as the last member, mAnswers would otherwise be
    // destroyed before it.
    mWindow.reset();
  }
  Ui_MainWindow& form() { return mWindow->getForm(); }
  framework::Controller& controller() { return mWindow->getController(); }

  // Declared ahead of the window so that, members being destroyed in reverse order, both
  // directories outlast it.
  marquelle::testing::TemporaryDirectory mSettings;
  marquelle::testing::TemporaryDirectory mFiles;
  std::string mFrames;
  std::unique_ptr<MainWindow> mWindow;
  std::shared_ptr<models::ImportedMovieNode> mImported;
  std::shared_ptr<models::AnalysisNode> mAnalysis;
  // An answer has to be queued before the action is triggered, since trigger() does not return
  // until the modal dialog it opens is closed.
  ModalAnswers mAnswers;
};

// Three rounds on one action: a change cancelled, an acceptance without a change, a change
// accepted. Only the last may put a new command on the undo history.
TEST_F(DialogCommands, AnalysisPropertiesCancelLeavesNoUndoAndOkOne) {
  mWindow->getProjectBinding().getSelection().select(mAnalysis.get());
  ASSERT_TRUE(form().actionConfigureAnalysis->isVisible());
  ASSERT_TRUE(form().actionConfigureAnalysis->isEnabled());
  // Comparing the shared pointers compares identity, so even an equal command pushed on top would
  // be noticed.
  const framework::CommandPtr before = controller().getUndoCommand();
  // A copy, so that later edits of the node cannot change what it is compared with.
  const auto toolSet = mAnalysis->getToolSet().mToolSet;

  mAnswers.add([](QWidget* dialog) {
    // The slider is moved before the cancel so that there is a change to throw away; the same 99
    // accepted below gives the density 10000.0.
    child<QSlider>(*dialog, "sampleDensitySlider")->setValue(99);
    static_cast<QDialog*>(dialog)->reject();
  });
  form().actionConfigureAnalysis->trigger();
  // An answer still pending would mean that the dialog never opened and that the unchanged undo
  // command proved nothing.
  EXPECT_EQ(0, mAnswers.pending());
  EXPECT_EQ(before, controller().getUndoCommand());
  // OK without a change runs nothing either.
  mAnswers.add([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
  form().actionConfigureAnalysis->trigger();
  EXPECT_EQ(before, controller().getUndoCommand());
  EXPECT_EQ(toolSet, mAnalysis->getToolSet().mToolSet);

  mAnswers.add([](QWidget* dialog) {
    child<QSlider>(*dialog, "sampleDensitySlider")->setValue(99);
    static_cast<QDialog*>(dialog)->accept();
  });
  form().actionConfigureAnalysis->trigger();
  EXPECT_EQ(0, mAnswers.pending());
  EXPECT_NE(nullptr, dynamic_cast<models::commands::ConfigureAnalysisCmd*>(
                         controller().getUndoCommand().get()));
  EXPECT_EQ(10000.0, mAnalysis->getToolSet().mToolSet.mSampleDensity);
}

TEST_F(DialogCommands, MakeImagesWritesTheFramesAndImportsThem) {
  mWindow->getImportBinding().getSelection().select(mImported.get());
  ASSERT_TRUE(form().actionMakeImages->isVisible());
  ASSERT_TRUE(form().actionMakeImages->isEnabled());
  // Taken before the run: the import must add exactly one child to this count.
  const int imported = mWindow->getImportBinding().getRoot()->childCount();
  const std::string target = mFiles.file("written");
  mAnswers.add([&target](QWidget* dialog) {
    child<QLineEdit>(*dialog, "fileLineEdit")->setText(QString::fromStdString(target));
    child<QCheckBox>(*dialog, "importCheckBox")->setChecked(true);
    child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Apply)->click();
  });
  mAnswers.press(QMessageBox::Yes);  // create the directory
  form().actionMakeImages->trigger();
  EXPECT_EQ(0, mAnswers.pending());
  // Idle alone could hold between the writing and the import, so the wait asks for the new child
  // as well.
  ASSERT_TRUE(marquelle::testing::processEventsUntil(
      [&] { return controller().isIdle() &&
                   mWindow->getImportBinding().getRoot()->childCount() == imported + 1; },
      120.0));
  // The default-constructed iterator marks the end, and each directory entry counts: four frames
  // must give four files and nothing beside them.
  EXPECT_EQ(4, int(std::distance(std::filesystem::directory_iterator(target), {})));
}

TEST_F(DialogCommands, MakeMovieCancelledRunsNothing) {
  mWindow->getImportBinding().getSelection().select(mImported.get());
  ASSERT_TRUE(form().actionMakeMovie->isVisible());
  const framework::CommandPtr before = controller().getUndoCommand();
  mAnswers.add([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  form().actionMakeMovie->trigger();
  EXPECT_EQ(0, mAnswers.pending());
  // Idle right after the trigger, with no events processed in between, shows that no command was
  // left running.
  EXPECT_TRUE(controller().isIdle());
  EXPECT_EQ(before, controller().getUndoCommand());
}

TEST_F(DialogCommands, MakeMovieWritesTheMovieAndImportsIt) {
  mWindow->getImportBinding().getSelection().select(mImported.get());
  ASSERT_TRUE(form().actionMakeMovie->isEnabled());
  const int imported = mWindow->getImportBinding().getRoot()->childCount();
  const std::string target = mFiles.file("written.mov");
  mAnswers.add([&target](QWidget* dialog) {
    child<QLineEdit>(*dialog, "movieFilenameLineEdit")->setText(QString::fromStdString(target));
    child<QCheckBox>(*dialog, "importMovieCheckBox")->setChecked(true);
    static_cast<QDialog*>(dialog)->accept();
  });
  form().actionMakeMovie->trigger();
  EXPECT_EQ(0, mAnswers.pending());
  ASSERT_TRUE(marquelle::testing::processEventsUntil(
      [&] { return controller().isIdle() &&
                   mWindow->getImportBinding().getRoot()->childCount() == imported + 1; },
      120.0));
  // file_size throws for a file that does not exist, so an absent movie fails the test too.
  EXPECT_TRUE(std::filesystem::file_size(target) > 0);
  // The old count is the index of the newcomer: with one child before, child(1) is the second.
  auto movie = std::dynamic_pointer_cast<models::ImportedMovieNode>(
      mWindow->getImportBinding().getRoot()->child(imported));
  ASSERT_TRUE(movie);
  EXPECT_EQ(4, movie->getVideoClip()->getFrameCount());
}

// The demo project in the window: its background clip is rendered under <demo>/background.
TEST(DialogCommandsOnTheDemo, BackgroundClipPropertiesToATypedFolderIsOneCommandAndKeepsTheImages) {
  marquelle::testing::TemporaryDirectory settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(settings.path().string()));
  marquelle::testing::TemporaryDirectory files;
  const std::filesystem::path project =
      marquelle::testing::copyOfDemoProject(files.path() / "demo");
  const std::filesystem::path rendered = files.path() / "demo" / "background";
  const auto count = [](const std::filesystem::path& directory) {
    return int(std::distance(std::filesystem::directory_iterator(directory), {}));
  };
  const int images = count(rendered);
  // With no images to begin with, the later check that they stayed would hold for an empty
  // directory.
  ASSERT_LT(0, images);
  MainWindow window;
  ASSERT_TRUE(marquelle::testing::activate(window));
  // The nodes are looked up next without processing events, so the test counts on the project
  // being in the tree when loadProject returns.
  ASSERT_TRUE(window.getCommandHandler().loadProject(QString::fromStdString(project.string())));
  auto* background = findNodeOfKind<models::BackgroundClipNode>(*window.getProjectBinding().getRoot());
  ASSERT_NE(nullptr, background);
  window.getProjectBinding().getSelection().select(background);
  auto& form = window.getForm();
  ASSERT_TRUE(form.actionSetBackgroundClipProperties->isVisible());
  ASSERT_TRUE(form.actionSetBackgroundClipProperties->isEnabled());
  const framework::CommandPtr before = window.getController().getUndoCommand();
  // Kept for the end, where one undo must bring the file specification back.
  const auto properties = background->getProperties();

  ModalAnswers answers;
  answers.add([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  form.actionSetBackgroundClipProperties->trigger();
  EXPECT_EQ(before, window.getController().getUndoCommand());

  const std::filesystem::path folder = files.path() / "typed";
  // Made beforehand, so the dialog meets an existing folder and no answer to a question about
  // creating one is queued.
  std::filesystem::create_directory(folder);
  answers.add([&folder](QWidget* dialog) {
    child<QLineEdit>(*dialog, "fileLineEdit")->setText(QString::fromStdString(folder.string()));
    child<QLineEdit>(*dialog, "filePrefixLineEdit")->setText("bg-");
    child<QComboBox>(*dialog, "fileTypeComboBox")->setCurrentText("tif");
    child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  });
  form.actionSetBackgroundClipProperties->trigger();
  EXPECT_EQ(0, answers.pending());
  EXPECT_EQ(0, answers.unexpected());
  ASSERT_TRUE(marquelle::testing::processEventsUntil(
      [&] { return window.getController().isIdle(); }, 60.0));
  EXPECT_NE(nullptr,
            dynamic_cast<models::commands::SetOutputClipPropertiesCmd<models::BackgroundClipNode>*>(
                window.getController().getUndoCommand().get()));
  EXPECT_EQ("bg-", background->getProperties().getPrefix());
  EXPECT_EQ("tif", background->getProperties().getExtension());
  // Deletion was not ticked: the images rendered under the old names stay.
  EXPECT_EQ(images, count(rendered));
  // A single undo restores the old specification, which it could not do had folder, prefix and
  // type been changed by separate commands.
  window.getController().undo();
  EXPECT_EQ(properties.mImageFileSpec, background->getProperties().mImageFileSpec);
}

TEST(DialogCommandsOnTheDemo, CreateExposureBalancedClipThenItsPropertiesRunNothingUnchanged) {
  marquelle::testing::TemporaryDirectory settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(settings.path().string()));
  marquelle::testing::TemporaryDirectory files;
  const std::filesystem::path project =
      marquelle::testing::copyOfDemoProject(files.path() / "demo");
  MainWindow window;
  ASSERT_TRUE(marquelle::testing::activate(window));
  ASSERT_TRUE(window.getCommandHandler().loadProject(QString::fromStdString(project.string())));
  auto& root = *window.getProjectBinding().getRoot();
  auto* analysis = findNodeOfKind<models::AnalysisNode>(root);
  ASSERT_NE(nullptr, analysis);
  // Makes sure that a node found later was created by the action.
  ASSERT_EQ(nullptr, findNodeOfKind<models::ConditionedClipNode>(root));
  window.getProjectBinding().getSelection().select(analysis);
  auto& form = window.getForm();
  ASSERT_TRUE(form.actionCreateConditionedClip->isVisible());
  ASSERT_TRUE(form.actionCreateConditionedClip->isEnabled());
  ModalAnswers answers;
  // No answer is queued, because the creation opens no dialog; the count of unexpected ones is
  // checked at the end.
  form.actionCreateConditionedClip->trigger();
  ASSERT_TRUE(marquelle::testing::processEventsUntil(
      [&] { return window.getController().isIdle(); }, 60.0));
  auto* conditioned = findNodeOfKind<models::ConditionedClipNode>(root);
  ASSERT_NE(nullptr, conditioned);
  // The cast gives both sides the same pointer type for the comparison.
  EXPECT_EQ(static_cast<framework::BaseNode*>(analysis), conditioned->parent());

  window.getProjectBinding().getSelection().select(conditioned);
  ASSERT_TRUE(form.actionSetConditionedClipProperties->isVisible());
  ASSERT_TRUE(form.actionSetConditionedClipProperties->isEnabled());
  // The creation is the latest undo step, and it must still be so after the cancelled and the
  // unchanged dialog.
  const framework::CommandPtr created = window.getController().getUndoCommand();
  answers.add([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  form.actionSetConditionedClipProperties->trigger();
  answers.add([](QWidget* dialog) {  // the form's OK is its Apply button
    child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Apply)->click();
  });
  form.actionSetConditionedClipProperties->trigger();
  EXPECT_EQ(0, answers.pending());
  EXPECT_EQ(0, answers.unexpected());
  EXPECT_EQ(created, window.getController().getUndoCommand());
  // The creation is one undo step: undone, the node goes.
  window.getController().undo();
  EXPECT_EQ(nullptr, findNodeOfKind<models::ConditionedClipNode>(root));
}

}  // namespace
