// Validate Clip through the controller: a movie node over a clip of frames held in memory, the
// node's validator reading them on its thread and its records coming back queued to the test's
// thread. ThreadSanitizer runs these too.

#include "app/models/commands/validate_clip_cmd.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/delete_node_cmd.h"
#include "core/exception/exception.h"
#include "core/sequence/sequence.h"
#include "testing/command_runs.h"
#include "testing/memory_movie.h"
#include "testing/scripted_clip.h"
#include "testing/signal_log.h"
#include "testing/wait.h"

namespace marquelle::app::models::commands {
namespace {

using core::sequence::Sequence;
using framework::Command;
using framework::CommandPtr;
using marquelle::testing::MemoryMovie;

std::vector<core::image::Image<float, 3>> tinyFrames(int count) {
  std::vector<core::image::Image<float, 3>> frames;
  for (int i = 0; i < count; ++i) frames.emplace_back(2, 2);
  return frames;
}

// A movie that has gone since it was opened: it cannot be cloned.
class GoneMovie : public MemoryMovie {
 public:
  using MemoryMovie::MemoryMovie;
  std::unique_ptr<core::movie::Movie> clone() const override {
    throw core::exception::Exception("the source has gone");
  }
};

// A scripted clip (rows 0 … count - 1 over frame indexes 0 … count - 1) that reads a movie.
class MovieClip : public marquelle::testing::ScriptedClip {
 public:
  explicit MovieClip(std::unique_ptr<MemoryMovie> movie)
      : ScriptedClip(movie->getFrameCount(), 2, 2), mMovie(std::move(movie)) {}
  core::movie::Movie* getMovie() override { return mMovie.get(); }
  const core::movie::Movie* getMovie() const override { return mMovie.get(); }
  MemoryMovie& movie() { return *mMovie; }

 private:
  std::unique_ptr<MemoryMovie> mMovie;
};

class ValidateClip : public ::testing::Test {
 protected:
  void makeNode(std::unique_ptr<MemoryMovie> movie) {
    mClip = std::make_unique<MovieClip>(std::move(movie));
    mNode = std::make_shared<marquelle::testing::ClipNode>(mClip.get(), "node");
    mLog.watch(&mController, &framework::Controller::handling, "handling");
    mLog.watch(&mController, &framework::Controller::progressed, "progressed",
               [](const CommandPtr&, int percent) { return QString::number(percent); });
    mLog.watch(&mController, &framework::Controller::failed, "failed",
               [](const CommandPtr&, const QString& message) { return message; });
  }
  void makeNode(int frames) { makeNode(std::make_unique<MemoryMovie>(tinyFrames(frames))); }

  // Holds the validator at its first seek until release.
  void holdTheValidator() {
    mClip->movie().mCloneSeekHook = [this](int) {
      mHeld = true;
      marquelle::testing::waitUntil([this] { return mReleased.load(); }, 20.0);
    };
  }
  void release() { mReleased = true; }

  CommandPtr makeCommand() {
    const CommandPtr command = std::make_shared<ValidateClipCmd>(*mNode);
    QObject::connect(command.get(), &Command::finished, &mContext, [this](Command* c) {
      mLog.note(QString::number(c->getState()));
    });
    return command;
  }

  static bool waitForEnd(const CommandPtr& command) {
    return marquelle::testing::waitForCommandEnd(*command);
  }

  // The command's states (as numbers) among the controller's signals.
  std::string text() const { return mLog.text().toStdString(); }

  ValidateClipCmd& validate(const CommandPtr& command) {
    return static_cast<ValidateClipCmd&>(*command);
  }

  framework::Controller mController{10};
  std::unique_ptr<MovieClip> mClip;
  std::shared_ptr<marquelle::testing::ClipNode> mNode;
  marquelle::testing::SignalLog mLog;
  QObject mContext;
  std::atomic<bool> mHeld{false};
  std::atomic<bool> mReleased{false};
};

TEST_F(ValidateClip, TextsAndAnswers) {
  makeNode(3);
  const CommandPtr command = makeCommand();
  EXPECT_EQ("Validate Clip", command->name());
  EXPECT_EQ("Validating Clip", command->progressText());
  EXPECT_FALSE(command->isUndoable());
  EXPECT_FALSE(command->canUndo());
  EXPECT_FALSE(command->isCancellable());
  EXPECT_EQ(mNode.get(), command->subject());
  EXPECT_TRUE(command->canExecute());
  // Without a movie there is nothing to validate.
  marquelle::testing::ScriptedClip bare(3, 2, 2);
  marquelle::testing::ClipNode bareNode(&bare, "bare");
  EXPECT_FALSE(ValidateClipCmd(bareNode).canExecute());
}

TEST_F(ValidateClip, ReportsAfterTheFirstFrameAndEverySixtiethThenFinishes) {
  makeNode(130);
  const CommandPtr command = makeCommand();
  mController.execute(command);
  ASSERT_TRUE(waitForEnd(command));
  EXPECT_EQ("1 handling() progressed(1) progressed(47) progressed(93) 2", text());
  EXPECT_EQ(Sequence(), validate(command).getUnreadableFrames());
  EXPECT_EQ(Sequence(0, 129), mClip->getFrameSequence());
  EXPECT_EQ("node", mNode->getPlainName().toStdString());
  EXPECT_FALSE(mNode->isValidatingMovie());
  EXPECT_FALSE(mController.canUndo());
}

TEST_F(ValidateClip, UnreachableFramesLeaveTheClipAndAreListed) {
  auto movie = std::make_unique<MemoryMovie>(tinyFrames(12));
  movie->mFailingSeeks = {5, 9};  // frame numbers: indexes 4 and 8
  makeNode(std::move(movie));
  const CommandPtr command = makeCommand();
  mController.execute(command);
  ASSERT_TRUE(waitForEnd(command));
  EXPECT_EQ(Command::Executed, command->getState());
  Sequence unreadable(4, 4);
  unreadable.insert(8, 8);
  EXPECT_EQ(unreadable, validate(command).getUnreadableFrames());
  Sequence remaining(0, 11);
  remaining.remove(unreadable);
  EXPECT_EQ(remaining, mClip->getFrameSequence());
  EXPECT_EQ("clip[1-4, 6-8, 10-12]", mNode->getPlainName().toStdString());
}

TEST_F(ValidateClip, AStopEndsCancelledWithTheClipMarkedNotValidated) {
  makeNode(130);
  holdTheValidator();
  const CommandPtr command = makeCommand();
  mController.execute(command);
  ASSERT_TRUE(marquelle::testing::waitUntil([this] { return mHeld.load(); }));
  EXPECT_TRUE(mController.isCancellable(command));
  mController.cancel(command);
  release();
  ASSERT_TRUE(waitForEnd(command));
  // The record of the first frame arrives while the command is Cancelling.
  EXPECT_EQ("1 handling() 7 handling() progressed(1) 8", text());
  EXPECT_EQ(Sequence(), validate(command).getUnreadableFrames());
  EXPECT_EQ("clip not validated", mNode->getPlainName().toStdString());
  EXPECT_EQ(Sequence(0, 129), mClip->getFrameSequence());
  EXPECT_FALSE(mNode->isValidatingMovie());
}

TEST_F(ValidateClip, AStoppedRecordWhileExecutingEndsCancelled) {
  makeNode(130);
  holdTheValidator();
  const CommandPtr command = makeCommand();
  mController.execute(command);
  ASSERT_TRUE(marquelle::testing::waitUntil([this] { return mHeld.load(); }));
  // Stopped by someone other than the command.
  mNode->stopMovieValidation();
  release();
  ASSERT_TRUE(waitForEnd(command));
  EXPECT_EQ("1 handling() progressed(1) 8", text());
}

// A run that throws (the movie cannot be cloned) ends the command with the reason instead of
// leaving it Executing, and the node is free again.
TEST_F(ValidateClip, ARunThatCannotGoOnFailsTheCommandWithItsReason) {
  makeNode(std::make_unique<GoneMovie>(tinyFrames(4)));
  const CommandPtr command = makeCommand();
  mController.execute(command);
  ASSERT_TRUE(waitForEnd(command));
  EXPECT_EQ("1 handling() failed(the source has gone) 3", text());
  EXPECT_EQ("clip not validated", mNode->getPlainName().toStdString());
  EXPECT_FALSE(mNode->isValidatingMovie());
  EXPECT_FALSE(mNode->isBusy());
  EXPECT_TRUE(makeCommand()->canExecute());
}

// While the validator runs, the node stays in the tree: its command waits for the end.
TEST_F(ValidateClip, TheNodeIsBusyWhileItsValidatorRuns) {
  makeNode(130);
  // A parent reaches its shared pointer through its own parent.
  auto top = std::make_shared<marquelle::testing::ClipNode>(nullptr, "top");
  auto parent = std::make_shared<marquelle::testing::ClipNode>(nullptr, "parent");
  top->addChild(parent);
  parent->addChild(mNode);
  holdTheValidator();
  const CommandPtr command = makeCommand();
  EXPECT_FALSE(mNode->isBusy());
  mController.execute(command);
  ASSERT_TRUE(marquelle::testing::waitUntil([this] { return mHeld.load(); }));
  EXPECT_TRUE(mNode->isBusy());
  const CommandPtr deletion = std::make_shared<framework::DeleteNodeCmd>(*mNode);
  EXPECT_FALSE(mController.checkCanExecute(deletion));
  release();
  ASSERT_TRUE(waitForEnd(command));
  EXPECT_FALSE(mNode->isBusy());
  EXPECT_TRUE(mController.checkCanExecute(deletion));
}

// A second validation of the node leaves the first, ended command as it was.
TEST_F(ValidateClip, AnEndedCommandIgnoresTheRecordsOfALaterRun) {
  makeNode(6);
  const CommandPtr first = makeCommand();
  mController.execute(first);
  ASSERT_TRUE(waitForEnd(first));
  const CommandPtr second = makeCommand();
  mController.execute(second);
  ASSERT_TRUE(waitForEnd(second));
  EXPECT_EQ("1 handling() progressed(17) 2 1 handling() progressed(17) 2", text());
  EXPECT_EQ(Command::Executed, first->getState());
}

}  // namespace
}  // namespace marquelle::app::models::commands
