/*
 * Exercises imported movies in two stages: first the node alone, then imports run through a
 * controller on a tree. The node tests cover its name, tool tip and failure messages, and the
 * Create Project command that comes and goes with a live Projects root. The controller tests clone
 * a command from the import root, give it a file name and execute it, then look at the root's
 * children. A temporary directory with numbered images serves as the source for most of them.
 */
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>

#include "app/framework/controller.h"
#include "app/framework/tree.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/file_import_cmd.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/projects.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/movie_factory.h"
#include "testing/encoded_movies.h"
#include "testing/indexed_movies.h"
#include "testing/random.h"
#include "testing/temporary_directory.h"
#include "testing/tree_model_checker.h"

namespace marquelle::app::models {
namespace {

using marquelle::testing::TemporaryDirectory;

// What the movie layer says of the names, or empty when it opens them.
std::string movieLayerMessage(const std::vector<std::string>& files) {
  try {
    core::movie::makeMovieFromFiles(files, true, nullptr);
  } catch (const core::exception::Exception& e) {
    return e.getMessage();
  }
  return std::string();
}

// Gives the message with which making a node from the names fails, or an empty string when it
// succeeds; the node is dropped at once.
std::string importMessage(const std::vector<std::string>& files) {
  try {
    ImportedMovieNode node(files);
  } catch (const core::exception::Exception& e) {
    return e.getMessage();
  }
  return std::string();
}

class ImportedMovie : public ::testing::Test {
 protected:
  // Four images of 64 × 64, which is why the imported directory counts four frames.
  void SetUp() override { marquelle::testing::writeIndexedFrames(mDir.path().string(), 4, 64, 64); }

  std::string directory() const { return mDir.path().string(); }

  TemporaryDirectory mDir;
};

TEST_F(ImportedMovie, OfADirectoryIsNamedAndTippedAfterItsImages) {
  const ImportedMovieNode node(std::vector<std::string>{directory()});
  // The clip getter is not const, while data and getFilenames are to be called on a const node.
  const VideoClipModel* clip = const_cast<ImportedMovieNode&>(node).getVideoClipModel();
  ASSERT_NE(nullptr, clip);
  const core::movie::Movie* movie = clip->getMovie();
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(QFile::decodeName(movie->getDisplayName().c_str()), node.getPlainName());
  // For images the tip joins the movie's file name and its file spec; for a movie file, in the
  // next test, it is the file name alone.
  EXPECT_EQ(QFile::decodeName((movie->getFileName() + "/" + movie->getFileSpec()).c_str()),
            node.data(Qt::ToolTipRole).toString());
  EXPECT_EQ(std::vector<std::string>{directory()}, node.getFilenames());
  EXPECT_EQ(4, const_cast<ImportedMovieNode&>(node).getVideoClipModel()->getFrameCount());
}

TEST_F(ImportedMovie, OfAMovieFileIsNamedAndTippedAfterTheFile) {
  const std::string& file = marquelle::testing::encodedMovie(
      marquelle::testing::standardMovieFixture("mpg-mpeg2"), 6, 64, 64);
  ImportedMovieNode node(file);
  const core::movie::Movie* movie = node.getVideoClipModel()->getMovie();
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(QFile::decodeName(movie->getDisplayName().c_str()), node.getPlainName());
  EXPECT_EQ(QFile::decodeName(movie->getFileName().c_str()), node.data(Qt::ToolTipRole).toString());
  EXPECT_EQ(6, node.getVideoClipModel()->getFrameCount());
}

TEST_F(ImportedMovie, NamesThatOpenNoMovieGiveTheirLayersMessage) {
  // One file that exists but holds random bytes and one that does not exist: both fail in the
  // movie layer, whose own message is taken as the expected one, so no wording is fixed here.
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(marquelle::testing::uniformInt(0, 255));
  const std::vector<std::vector<std::string>> lists = {{mDir.write("noise.mov", noise)},
                                                       {mDir.file("missing.mov")}};
  for (const auto& files : lists) {
    const std::string expected = movieLayerMessage(files);
    ASSERT_FALSE(expected.empty()) << files.front();
    EXPECT_EQ(expected, importMessage(files));
  }
  // No names at all reach no movie layer: the clip has nothing to open.
  EXPECT_EQ("VideoClip requires a movie to be initialised ", importMessage({}));
}

TEST_F(ImportedMovie, OffersCreateProjectLastWhileAProjectsRootLives) {
  ImportedMovieNode node(std::vector<std::string>{directory()});
  // Taken while no project root lives, so it is also the index at which Create Project will
  // appear.
  const int own = node.commandCount();
  framework::Command* first = nullptr;
  {
    Projects root(nullptr, nullptr);
    ASSERT_EQ(own + 1, node.commandCount());
    first = &node.command(own);
    EXPECT_EQ("Create Project", first->name().toStdString());
    EXPECT_EQ(&root, first->subject());
    // Asking again gives the same command object and adds no second one.
    EXPECT_EQ(first, &node.command(own));
    EXPECT_EQ(own + 1, node.commandCount());
  }
  // The root died with the block above, and its command is no longer counted or handed out.
  EXPECT_EQ(own, node.commandCount());
  EXPECT_THROW(node.command(own), std::logic_error);
  EXPECT_THROW(node.command(-1), std::logic_error);
  // EXPECT_THROW checks the type only, so the call is repeated to read the text.
  try {
    node.command(own);
  } catch (const std::logic_error& e) {
    EXPECT_STREQ("Accessing unavailable command", e.what());
  }
  // A new root gets a command of its own, never the one made for the root that went.
  Projects next(nullptr, nullptr);
  ASSERT_EQ(own + 1, node.commandCount());
  EXPECT_EQ(&next, node.command(own).subject());
}

TEST_F(ImportedMovie, ARootMadeBeforeTheOldOneWentIsTheLiveOne) {
  ImportedMovieNode node(std::vector<std::string>{directory()});
  const int own = node.commandCount();
  auto first = std::make_unique<Projects>(nullptr, nullptr);
  EXPECT_EQ(first.get(), node.command(own).subject());
  auto second = std::make_unique<Projects>(nullptr, nullptr);
  // The second root was made while the first still lived. The node holds a command for the first
  // and must now answer with one for the second, though nothing has asked for the count since.
  first.reset();
  // Asked without the count in between, as a menu kept open might.
  EXPECT_EQ(second.get(), node.command(own).subject());
  EXPECT_EQ(own + 1, node.commandCount());
  second.reset();
  EXPECT_EQ(own, node.commandCount());
}

// The import root shown by a tree, importing through the controller as the menus do.
class ImportThroughController : public ImportedMovie {
 protected:
  ImportThroughController() : mTree(&mController, false) {}

  void SetUp() override {
    // The override hides the base fixture's SetUp, which writes the images the imports read.
    ImportedMovie::SetUp();
    mRoot = std::make_shared<ImportExportNode>(&mTree);
    mTree.setRoot(mRoot);
  }

  // Declared before the tree, which takes its address when constructed.
  framework::Controller mController{10};
  framework::Tree mTree;
  // Runs after each test of this fixture and fails it if the checker noted a complaint about the
  // tree model on the way.
  void TearDown() override {
    EXPECT_TRUE(mChecker.complaints().isEmpty()) << mChecker.complaints().join("\n").toStdString();
  }

  // Declared after the tree it watches, so it is destroyed first.
  marquelle::testing::TreeModelChecker mChecker{&mTree};
  std::shared_ptr<ImportExportNode> mRoot;
};

TEST_F(ImportThroughController, ImportsUndoesAndRedoesOneNode) {
  EXPECT_TRUE(mRoot->name().isEmpty());
  // Works on a clone, so the root's prototype keeps its empty list. The cast gives null if index 1
  // holds another kind of command.
  const auto command =
      std::dynamic_pointer_cast<commands::FileImportCmd<commands::ImportType::ImageDirectory>>(
          mRoot->command(1).clone());
  ASSERT_TRUE(command);
  // The prototype's empty list opens nothing.
  EXPECT_FALSE(command->canExecute());
  command->setFile(directory());
  EXPECT_TRUE(command->canExecute());
  mController.execute(command);
  ASSERT_EQ(framework::Command::Executed, command->getState());
  ASSERT_EQ(1, mRoot->childCount());
  const framework::BaseNodePtr imported = mRoot->child(0);
  EXPECT_TRUE(std::dynamic_pointer_cast<ImportedMovieNode>(imported));
  mController.undo();
  EXPECT_EQ(0, mRoot->childCount());
  mController.redo();
  ASSERT_EQ(1, mRoot->childCount());
  // Redo puts back the very node that undo took out; it does not import the directory a second
  // time.
  EXPECT_EQ(imported, mRoot->child(0));
}

// A name given relative to the working folder is the folder it names there: the node and its
// clip keep it absolute, so a later change of working folder (or a project saved beside it)
// still finds it.
TEST_F(ImportThroughController, ARelativeNameIsTakenAgainstTheWorkingFolderItCameIn) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(mDir.path().parent_path());
  const auto command =
      std::dynamic_pointer_cast<commands::FileImportCmd<commands::ImportType::ImageDirectory>>(
          mRoot->command(1).clone());
  ASSERT_TRUE(command);
  command->setFile(mDir.path().filename().string());
  // The working folder changes between setFile and the first use of the command. The name can only
  // be found if setFile already made it absolute; against "/" it would name another folder.
  std::filesystem::current_path("/");
  // Kept in a variable and asserted later: a failing ASSERT returns at once and would leave the
  // process in the wrong working folder for the tests that follow.
  const bool executable = command->canExecute();
  if (executable) mController.execute(command);
  std::filesystem::current_path(previous);
  ASSERT_TRUE(executable);
  EXPECT_EQ(std::vector<std::string>{directory()}, command->getFiles());
  ASSERT_EQ(1, mRoot->childCount());
  auto* imported = dynamic_cast<ImportedMovieNode*>(mRoot->child(0).get());
  ASSERT_NE(nullptr, imported);
  EXPECT_EQ(std::vector<std::string>{directory()}, imported->getFilenames());
  EXPECT_EQ(directory(), imported->getVideoClipModel()->getMovie()->getDirectory());
}

TEST_F(ImportThroughController, ANameThatOpensNoMovieMakesNoNode) {
  const auto command =
      std::dynamic_pointer_cast<commands::FileImportCmd<commands::ImportType::MovieFile>>(
          mRoot->command(0).clone());
  ASSERT_TRUE(command);
  command->setFile(mDir.write("noise.avi", "not a movie at all"));
  EXPECT_FALSE(command->canExecute());
  // Executed in spite of the refusal, to show that the command ends as failed and the tree stays
  // empty.
  mController.execute(command);
  EXPECT_EQ(framework::Command::ExecuteFailed, command->getState());
  EXPECT_EQ(0, mRoot->childCount());
}

}  // namespace
}  // namespace marquelle::app::models
