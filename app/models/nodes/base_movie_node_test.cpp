/*
 * Tests the checks, exports, validation, margins rectangle and frame selection of clip nodes.
 * Cases that need a real movie use ImportedMovieNode over an encoded file or over numbered images
 * written to a temporary directory; the others use a ClipNode over a ScriptedClip, which has no
 * movie but does have a name, frames and margins. Workers report from other threads, so those
 * tests collect progress records through a receiver object and run the event loop until the
 * awaited state is reached. Ending a validation is the caller's part, which the tests play by
 * calling the node's end methods themselves.
 */
#include "app/models/nodes/base_movie_node.h"

#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include <gtest/gtest.h>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QStandardItemModel>

#include "app/framework/controller.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_child_node.h"
#include "app/models/nodes/import_export_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/margins_subject.h"
#include "core/movie/movie_validator.h"
#include "core/sequence/sequence.h"
#include "testing/encoded_movies.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::movie::MovieValidator;
using core::sequence::Sequence;
using marquelle::testing::ClipNode;
using marquelle::testing::ScriptedClip;

// Covers both ways to have no movie: a clip whose movie is null, and no clip at all. The start
// methods repeat the check and return quietly, so calling them without asking first must not
// throw.
TEST(MovieNodeChecks, AreFalseWithoutAMovie) {
  ScriptedClip clip(20, 64, 48);
  ClipNode node(&clip, "node");
  EXPECT_FALSE(node.canWriteImages());
  EXPECT_FALSE(node.canWriteMovie());
  EXPECT_FALSE(node.canValidateMovie());
  // Nothing starts and nothing is refused.
  node.validateMovie();
  // validateMovie returned at its check, so no validator was made.
  EXPECT_FALSE(node.isValidatingMovie());
  EXPECT_NO_THROW(node.writeImages(ImageWriterParameters(), nullptr));
  EXPECT_NO_THROW(node.writeMovie(MovieWriterParameters(), nullptr));

  ClipNode empty(nullptr, "empty");
  EXPECT_FALSE(empty.canWriteImages());
  EXPECT_FALSE(empty.canValidateMovie());
}

// Only canWriteMovie asks for an image sequence. The same idle node over an encoded file therefore
// passes the other two checks.
TEST(MovieNodeChecks, AMovieFileIsWrittenAsImagesOnly) {
  const std::string& file = marquelle::testing::encodedMovie(
      marquelle::testing::standardMovieFixture("mpg-mpeg2"), 6, 64, 64);
  ImportedMovieNode node(file);
  EXPECT_TRUE(node.canWriteImages());
  EXPECT_FALSE(node.canWriteMovie());
  EXPECT_TRUE(node.canValidateMovie());
}

// Gives each test a node over six numbered 64 x 64 images in a directory of its own.
class ImageSequenceNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frames must be on disk before the node is made from their directory.
    marquelle::testing::writeIndexedFrames(mDir.path().string(), 6, 64, 64);
    mNode = std::make_unique<ImportedMovieNode>(std::vector<std::string>{mDir.path().string()});
  }

  // Declared before the node, so it is destroyed after it: the images are still there while the
  // node ends its work.
  marquelle::testing::TemporaryDirectory mDir;
  std::unique_ptr<ImportedMovieNode> mNode;
};

TEST_F(ImageSequenceNode, IsWrittenBothWays) {
  EXPECT_TRUE(mNode->canWriteImages());
  EXPECT_TRUE(mNode->canWriteMovie());
  EXPECT_TRUE(mNode->canValidateMovie());
}

// The records come from the writer's thread (images) or the runner's hooks (movie); the end
// slots let the writer go only once control is back in the event loop, after the runner's own
// end (processFinished), so the node is free for the next export.
TEST_F(ImageSequenceNode, ExportsRunOneAtATimeAndFreeTheNodeAtTheirEnd) {
  // Filled by lambdas that run in the thread of the receiver, so they need no lock. The receiver
  // is declared after the vectors and goes first, which cuts the connections before the vectors
  // are destroyed.
  std::vector<ImageWriterProgress> images;
  std::vector<MovieWriterProgress> movies;
  QObject receiver;
  QObject::connect(mNode.get(), &BaseMovieNode::writeImagesProgressed, &receiver,
                   [&](const ImageWriterProgress& progress) { images.push_back(progress); });
  QObject::connect(mNode.get(), &BaseMovieNode::writeMovieProgressed, &receiver,
                   [&](const MovieWriterProgress& progress) { movies.push_back(progress); });
  ImageWriterParameters imageParameters;
  imageParameters.setDirectory(QString::fromStdString((mDir.path() / "images").string()));
  mNode->writeImages(imageParameters, nullptr);
  // Holds without waiting: the writer is stored before it starts, and the node is freed only when
  // the event loop runs.
  EXPECT_TRUE(mNode->isBusy());
  EXPECT_FALSE(mNode->canWriteImages());
  EXPECT_FALSE(mNode->canWriteMovie());
  // Refused while the export runs: nothing more starts.
  mNode->writeImages(imageParameters, nullptr);
  mNode->validateMovie();
  // The export still holds the node, so validateMovie must have returned without making a
  // validator.
  EXPECT_FALSE(mNode->isValidatingMovie());
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] { return mNode->canWriteImages(); }));
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(WriterProgress::kComplete, images.back().getState());
  // Six frames give 1 + 6 + 1 = 8 records. A second export, had it not been refused, would have
  // added records of its own.
  EXPECT_EQ(8u, images.size()) << "the first, one per frame and the last";
  EXPECT_TRUE(std::filesystem::exists(mDir.path() / "images" / "frame-6.tif"));

  // A writer refusing to start leaves the node free.
  ImageWriterParameters refused = imageParameters;
  // Numbering starts at 1 at the lowest, so 0 makes the export throw. The exception has to reach
  // the caller and still leave no writer behind in the node.
  refused.setFirstNumber(0);
  marquelle::testing::expectThrowsMessage([&] { mNode->writeImages(refused, nullptr); },
                                          "image writer first number below 1");
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return mNode->canWriteImages(); }));

  // The part above needs no encoder; from here on ffmpeg must be on the path, or the rest is
  // skipped.
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "no ffmpeg";
  MovieWriterParameters movieParameters;
  movieParameters.setMovieFile(QString::fromStdString((mDir.path() / "clip.avi").string()));
  mNode->writeMovie(movieParameters, nullptr);
  EXPECT_FALSE(mNode->canWriteMovie());
  // Waits for a record in any state but kWriting, so a failed export ends the wait too and shows
  // its record in the message below. Encoding gets a longer limit than the other waits.
  ASSERT_TRUE(marquelle::testing::processEventsUntil(
      [&] { return !movies.empty() && movies.back().getState() != WriterProgress::kWriting; },
      120.0));
  EXPECT_EQ(WriterProgress::kComplete, movies.back().getState()) << movies.back();
  // A second wait, because the last record may arrive before the end slot has freed the node.
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] { return mNode->canWriteMovie(); }));
  EXPECT_TRUE(std::filesystem::exists(mDir.path() / "clip.avi"));
}

// The import goes through the application's controller, so the test installs one of its own;
// without an instance importResult would return and no child would appear.
TEST_F(ImageSequenceNode, AnExportAskedToImportItsResultRunsOneImportThroughTheController) {
  framework::Controller controller(10);
  framework::Controller::setInstance(&controller);
  auto importRoot = std::make_shared<ImportExportNode>(nullptr);
  ImageWriterParameters parameters;
  parameters.setDirectory(QString::fromStdString((mDir.path() / "images").string()));
  parameters.setImportAfterWrite(true);
  mNode->writeImages(parameters, importRoot);
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return mNode->canWriteImages(); }));
  // The slot runs the import before it frees the node, so once canWriteImages is true again the
  // new child is already in place.
  ASSERT_EQ(1, importRoot->childCount());
  auto* imported = dynamic_cast<ImportedMovieNode*>(importRoot->child(0).get());
  ASSERT_NE(nullptr, imported);
  // The imported clip counts the six images just written, which shows that the export directory
  // was handed to the import command.
  EXPECT_EQ(6, imported->getVideoClipModel()->getFrameCount());
  // Without the switch nothing more is imported.
  parameters.setImportAfterWrite(false);
  // Another directory keeps the second result apart from the first; the same root is passed, so
  // the switch alone decides that the count stays at 1.
  parameters.setDirectory(QString::fromStdString((mDir.path() / "more").string()));
  mNode->writeImages(parameters, importRoot);
  EXPECT_TRUE(marquelle::testing::processEventsUntil([&] { return mNode->canWriteImages(); }));
  EXPECT_EQ(1, importRoot->childCount());
  // The controller is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  framework::Controller::setInstance(nullptr);
}

// The validator's records come from its thread, queued to the GUI thread's receivers.
TEST_F(ImageSequenceNode, ValidatesOnAThreadAndKeepsEveryFrameThatPositions) {
  std::vector<MovieValidator::Progress> records;
  QObject receiver;
  QObject::connect(mNode.get(), &BaseMovieNode::movieValidationProgressed, &receiver,
                   [&](const MovieValidator::Progress& progress) { records.push_back(progress); });
  // Kept for comparison: a validation without failed frames must not rename the node.
  const QString name = mNode->getPlainName();
  mNode->validateMovie();
  EXPECT_TRUE(mNode->isValidatingMovie());
  // Only one validation, and no export, at a time.
  EXPECT_FALSE(mNode->canValidateMovie());
  EXPECT_FALSE(mNode->canWriteImages());
  EXPECT_FALSE(mNode->canWriteMovie());
  // The last record only tells that the run has finished. The node remains in validation until the
  // call of handleMovieValidated below, which also joins the thread.
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] {
    return !records.empty() && records.back().mState == MovieValidator::Progress::kFinished;
  }));
  EXPECT_EQ(6, records.back().mTotalFrames);
  EXPECT_EQ(0, records.back().mInvalidFrames.size());
  mNode->handleMovieValidated(records.back().mInvalidFrames);
  EXPECT_FALSE(mNode->isValidatingMovie());
  EXPECT_EQ(name, mNode->getPlainName());
  // Bounds are inclusive and count from 0, so six frames are 0 to 5.
  EXPECT_EQ(Sequence(0, 5), mNode->getVideoClipModel()->getFrameSequence());
  EXPECT_TRUE(mNode->canValidateMovie());
}

TEST_F(ImageSequenceNode, AStoppedValidationEndsAsCancelled) {
  std::vector<MovieValidator::Progress> records;
  QObject receiver;
  QObject::connect(mNode.get(), &BaseMovieNode::movieValidationProgressed, &receiver,
                   [&](const MovieValidator::Progress& progress) { records.push_back(progress); });
  mNode->validateMovie();
  mNode->stopMovieValidation();
  // Six frames may all be checked before the request to stop is seen, so either final state is
  // accepted.
  ASSERT_TRUE(marquelle::testing::processEventsUntil([&] {
    return !records.empty() && (records.back().mState == MovieValidator::Progress::kCancelled ||
                                records.back().mState == MovieValidator::Progress::kFinished);
  }));
  const QString clipName = mNode->getVideoClipModel()->getName();
  // The name depends on which end method is called and not on the state in the last record, so the
  // result is the same after either state.
  mNode->cancelMovieValidation();
  EXPECT_EQ(clipName + " not validated", mNode->getPlainName());
  EXPECT_FALSE(mNode->isValidatingMovie());
}

// No events are processed between the start and the destruction, so the node has to end the run by
// itself, without the help of a receiver.
TEST_F(ImageSequenceNode, ANodeDestroyedWhileValidatingJoinsTheThread) {
  mNode->validateMovie();
  EXPECT_NO_FATAL_FAILURE(mNode.reset());
}

// Frames 10, 11 and 12 fail out of 0 to 19, which leaves 0-9 and 13-19. The name counts from 1,
// hence 1-10 and 14-20. No validator exists here, so the method must also cope with having nothing
// to wait for.
TEST(MovieValidationResult, FailedFramesLeaveTheClipAndNameTheRest) {
  ScriptedClip clip(20, 64, 48);
  ClipNode node(&clip, "node");
  node.handleMovieValidated(Sequence(10, 12));
  Sequence expected(0, 9);
  expected.insert(13, 19);
  EXPECT_EQ(expected, clip.getFrameSequence());
  EXPECT_EQ(clip.getName() + clip.getFrameRangeText(), node.getPlainName());
  EXPECT_EQ("clip[1-10, 14-20]", node.getPlainName().toStdString());
}

// An empty sequence skips the whole update: the node keeps "node" and does not take the clip's
// name and range.
TEST(MovieValidationResult, NoFailedFramesChangeNothing) {
  ScriptedClip clip(20, 64, 48);
  ClipNode node(&clip, "node");
  node.handleMovieValidated(Sequence());
  EXPECT_EQ(Sequence(0, 19), clip.getFrameSequence());
  EXPECT_EQ("node", node.getPlainName().toStdString());
}

// The new name is built from the clip's name, so the node's former name "node" is lost.
TEST(MovieValidationResult, ACancelledValidationNamesTheClipNotValidated) {
  ScriptedClip clip(20, 64, 48);
  ClipNode node(&clip, "node");
  node.cancelMovieValidation();
  EXPECT_EQ("clip not validated", node.getPlainName().toStdString());
}

// Two separate reasons for null: no clip, and a clip that reports no margins of its own.
TEST(MarginsRectangle, IsNullWithoutAClipOrMargins) {
  ClipNode empty(nullptr, "empty");
  EXPECT_EQ(nullptr, empty.connectSubject());
  ScriptedClip clip(20, 64, 48);
  clip.setHasMargins(false);
  ClipNode node(&clip, "node");
  EXPECT_EQ(nullptr, node.connectSubject());
}

TEST(MarginsRectangle, IsOneObjectThatEditsTheClipAndChangesTheNode) {
  ScriptedClip clip(20, 64, 48);
  ClipNode node(&clip, "node");
  const std::shared_ptr<MarginsSubject> margins = node.connectSubject();
  ASSERT_NE(nullptr, margins);
  // The same object comes back, so views that hold it keep editing the rectangle in use.
  EXPECT_EQ(margins, node.connectSubject());
  EXPECT_EQ(core::geometry::Rectangle<int>(0, 0, 64, 48), margins->getRect());
  EXPECT_TRUE(margins->hasEditCommand());

  // The rectangle is given by two corners: moving vertex 0 from (0, 0) to (4, 2) leaves 64 and 48
  // in place. The edit reaches the clip at once.
  margins->setVertex(0, {4, 2});
  EXPECT_EQ(core::geometry::Rectangle<int>(4, 2, 64, 48), clip.getMargins());

  marquelle::testing::SignalLog log;
  log.watch(&node, &framework::BaseSubject::subjectChanged, "node.subjectChanged",
            [](const framework::BaseSubject&, bool undone) {
              return marquelle::testing::describeArgument(undone);
            });
  // The undone flag must pass through the node unchanged: false for a change, true for its undo.
  margins->notifyChanged();
  margins->notifyUndone();
  EXPECT_EQ("node.subjectChanged(false) node.subjectChanged(true)", log.text().toStdString());

  // Margins set elsewhere are taken on the next call.
  clip.setMargins(core::geometry::Rectangle<int>(1, 1, 10, 10));
  // The rectangle already exists, so this call makes no new one but reads the clip's margins
  // again.
  EXPECT_EQ(core::geometry::Rectangle<int>(1, 1, 10, 10), node.connectSubject()->getRect());
}

// The getter is shared by the whole process, so the test starts from none and leaves none behind.
TEST(FrameSelection, IsTheGettersAnswer) {
  EXPECT_EQ(nullptr, BaseMovieNode::getFrameSelection());
  QStandardItemModel model(3, 1);
  auto selection = std::make_shared<QItemSelectionModel>(&model);
  BaseMovieNode::setFrameSelectionGetter([selection] { return selection; });
  EXPECT_EQ(selection, BaseMovieNode::getFrameSelection());
  // The getter's lambda holds its own share of the selection; dropping it here lets the selection
  // go before the model it refers to.
  BaseMovieNode::setFrameSelectionGetter({});
  EXPECT_EQ(nullptr, BaseMovieNode::getFrameSelection());
}

// A child kind over its ancestor's clip.
class ChildNode : public BaseMovieChildNode {
 public:
  ChildNode() : BaseMovieChildNode("Child", "child") {}
};

// The node in the middle has no clip of its own, so the lowest child has to look past it to the
// ClipNode at the top. Before it has a parent, the answer is null.
TEST(MovieChildNode, ShowsItsNearestMovieAncestorsClip) {
  ScriptedClip clip(20, 64, 48);
  auto parent = std::make_shared<ClipNode>(&clip, "parent");
  auto middle = std::make_shared<ChildNode>();
  auto child = std::make_shared<ChildNode>();
  EXPECT_EQ(nullptr, child->getVideoClipModel());
  parent->addChild(middle);
  middle->addChild(child);
  EXPECT_EQ(&clip, child->getVideoClipModel());
  EXPECT_EQ(&clip, middle->getVideoClipModel());
}

}  // namespace
}  // namespace marquelle::app::models
