/*
 * Tests the base clip's defaults, the reading of item selections and the conversions between rows,
 * source frame indices and frame numbers. The defaults run on a stub without a movie, the
 * selection ranges on a plain item tree, and the conversions on a real clip whose rows leave a gap
 * in the source. The clip finds the frame selection through one static getter, so a test that
 * registers a getter has to unregister it before it ends, or later tests would see a stale
 * selection.
 */
#include "app/models/clips/video_clip_model.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include "app/models/clips/frame.h"
#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/base_movie_node.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

using core::sequence::Sequence;

constexpr int kSize = 64;

// The defaults of the base model, seen through a clip that gives only a frame size.
class SizedClip : public VideoClipModel {
 public:
  // Takes the extents unchecked, negative ones included, because the default margins are tested
  // with both signs.
  SizedClip(int width, int height) : mWidth(width), mHeight(height) {}
  // The overrides from here to setName exist because the base declares them pure virtual. Their
  // null and zero answers limit this stub to base operations that can do without frames, player
  // and movie.
  int rowCount(const QModelIndex&) const override { return 0; }
  QVariant data(const QModelIndex& index, int) const override { return index.row(); }
  int getFrameCount() override { return 0; }
  Frame* getFrame(int) override { return nullptr; }
  int getSourceFrameIndex(int row) override { return row; }
  CameraMove* getCameraMove() override { return nullptr; }
  std::unique_ptr<VideoClipModel> clone() override { return nullptr; }
  Playable* getPlayable() override { return nullptr; }
  const Sequence& getFrameSequence() override { return mSequence; }
  void setFrameSequence(const Sequence&) override {}
  int getFrameWidth() override { return mWidth; }
  int getFrameHeight() override { return mHeight; }
  float getPixelAspectRatio() override { return 1.0f; }
  core::movie::Movie* getMovie() override { return nullptr; }
  const core::movie::Movie* getMovie() const override { return nullptr; }
  QString getName() override { return QString(); }
  void setName(const QString&) override {}

 private:
  int mWidth;
  int mHeight;
  Sequence mSequence;
};

TEST(VideoClipModelDefaults, AClipWithoutMovieOrMarginsHasTheWholeFrameAndNoKey) {
  SizedClip clip(320, 240);
  EXPECT_EQ(core::geometry::Rectangle<int>(0, 0, 320, 240), clip.getMargins());
  EXPECT_TRUE(clip.getFrameRangeText().isEmpty());
  EXPECT_TRUE(clip.getImageKey().empty());
  EXPECT_FALSE(clip.isVirtual());
  EXPECT_FALSE(clip.hasMargins());
  // The base ignores new margins, so the next reading still gives the whole frame.
  clip.setMargins({1, 2, 3, 4});
  EXPECT_EQ(core::geometry::Rectangle<int>(0, 0, 320, 240), clip.getMargins());
  // A negative extent starts at it.
  SizedClip flipped(-320, -240);
  // An extent of -320 gives a left edge of -320 and a width argument of 320, and likewise for the
  // height.
  EXPECT_EQ(core::geometry::Rectangle<int>(-320, -240, 320, 240), flipped.getMargins());
}

TEST(VideoClipModelDefaults, SelectionRangesCountOnlyValidOnes) {
  QStandardItemModel tree;
  QStandardItem* first = new QStandardItem("a");
  QStandardItem* second = new QStandardItem("b");
  tree.appendRow(first);
  tree.appendRow(second);
  // Both parents get the same six rows, so in the mixed case the row numbers are valid and only
  // the parents differ.
  for (int row = 0; row < 6; ++row) {
    first->appendRow(new QStandardItem(QString::number(row)));
    second->appendRow(new QStandardItem(QString::number(row)));
  }
  // Taken after the rows are in, because a plain QModelIndex is not kept up to date when its model
  // changes.
  const QModelIndex a = tree.indexFromItem(first);
  const QModelIndex b = tree.indexFromItem(second);
  struct Case {
    const char* name;
    QItemSelectionRange range;
    bool added;
    std::vector<int> rows;
  } cases[] = {
      {"rows 1 to 3", QItemSelectionRange(tree.index(1, 0, a), tree.index(3, 0, a)), true, {1, 2, 3}},
      {"other parents", QItemSelectionRange(tree.index(1, 0, a), tree.index(3, 0, b)), false, {}},
      {"bottom above top", QItemSelectionRange(tree.index(3, 0, a), tree.index(1, 0, a)), false, {}},
  };
  for (const Case& c : cases) {
    Sequence rows;
    QItemSelection selection;
    // append takes the range as it is. QItemSelection::select would refuse differing parents and
    // swap reversed corners, and the bad ranges would never reach the function under test.
    selection.append(c.range);
    EXPECT_EQ(c.added, VideoClipModel::getSelectedFrameRanges(selection, rows)) << c.name;
    EXPECT_EQ(c.rows, rows.values()) << c.name;
  }
  // Ranges merge with what the sequence holds.
  Sequence rows(4, 5);
  QItemSelection selection;
  // Rows 0 to 3 join the 4 and 5 already held, which shows that the function adds to the sequence
  // instead of replacing it.
  selection << QItemSelectionRange(tree.index(0, 0, a), tree.index(3, 0, a));
  EXPECT_TRUE(VideoClipModel::getSelectedFrameRanges(selection, rows));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), rows.values());
}

TEST(FrameSelection, IsWhatTheGetterAnswers) {
  // Holds only if no earlier test has left a getter registered.
  EXPECT_EQ(nullptr, BaseMovieNode::getFrameSelection());
  // Needs no item model, since only the pointer is compared.
  auto selection = std::make_shared<QItemSelectionModel>();
  // As the main window binds it: the frame selector's selection, which goes with its view.
  const std::weak_ptr<QItemSelectionModel> held = selection;
  BaseMovieNode::setFrameSelectionGetter([held] { return held.lock(); });
  EXPECT_EQ(selection, BaseMovieNode::getFrameSelection());
  // Drops the last strong reference. The getter is still registered, but its weak pointer now
  // locks to null.
  selection.reset();
  EXPECT_EQ(nullptr, BaseMovieNode::getFrameSelection());
  BaseMovieNode::setFrameSelectionGetter({});
  EXPECT_EQ(nullptr, BaseMovieNode::getFrameSelection());
}

// A clip over the numbered images frame-0101.png … frame-0120.png (25 frames a second), which
// carry their own numbers in their pixels, with the rows {2-5, 9-12}.
class IndexSpaces : public ::testing::Test {
 protected:
  IndexSpaces() {
    testing::writeIndexedFrames(mDir.path().string(), 20, kSize, kSize, 101);
    mClip = std::make_unique<VideoClip>(mDir.path().string(), "frame-%04d.png");
    Sequence rows(2, 5);
    // Makes eight rows: 0 to 3 show source indices 2 to 5, and 4 to 7 show 9 to 12. Row, source
    // index and frame number differ in all of them, so mixing up two of the index spaces fails a
    // test.
    rows.insert(9, 12);
    mClip->setFrameSequence(rows);
    // The selection is built over this clip as its model, which is what ties it to the clip.
    mSelection = std::make_shared<QItemSelectionModel>(mClip.get());
    // The getter holds its own strong reference, so the selection lives until the getter is
    // replaced.
    BaseMovieNode::setFrameSelectionGetter([selection = mSelection] { return selection; });
  }
  // Runs before the members are destroyed, so the getter lets go of the selection while the clip
  // it selects in still exists.
  ~IndexSpaces() override { BaseMovieNode::setFrameSelectionGetter({}); }

  std::vector<int> selectedRows() const {
    std::vector<int> rows;
    // selectedIndexes promises no order, hence the sort before comparing.
    for (const QModelIndex& index : mSelection->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Members are destroyed in reverse order: the selection, then its model the clip, then the
  // directory the clip reads from.
  testing::TemporaryDirectory mDir;
  std::unique_ptr<VideoClip> mClip;
  std::shared_ptr<QItemSelectionModel> mSelection;
};

TEST_F(IndexSpaces, RowsSourceIndicesFrameNumbersAndPicturesAgree) {
  // Row 4, for example, is source index 9, frame number 10 and the image file numbered 101 + 9 =
  // 110.
  struct Row {
    int row;
    int sourceIndex;
    int carried;  // the image file's own number
  } rows[] = {{0, 2, 103}, {4, 9, 110}, {7, 12, 113}};
  ASSERT_EQ(8, mClip->getFrameCount());
  for (const Row& r : rows) {
    EXPECT_EQ(r.sourceIndex, mClip->getSourceFrameIndex(r.row)) << "row " << r.row;
    // The clip reuses one frame, so its number and picture are checked before the loop asks for
    // the next row.
    Frame* frame = mClip->getFrame(r.row);
    EXPECT_EQ(r.sourceIndex + 1, frame->getFrameNumber()) << "row " << r.row;
    const osg::ref_ptr<osg::Image> image = frame->getImage();
    ASSERT_TRUE(image.valid()) << "row " << r.row;
    EXPECT_EQ(r.carried, testing::readFrameIndex(image->data(), image->s(), image->t()))
        << "row " << r.row;
  }
  // Row 8 is one past the last row, and asking for its source index throws.
  testing::expectThrowsMessage([&] { mClip->getSourceFrameIndex(8); },
                                                           "");
}

TEST_F(IndexSpaces, ThePlayerTurnsRowsIntoTimesAndBack) {
  // Row 4 is source index 9, which at 25 frames a second is 9 / 25 = 0.36 seconds; counting by row
  // would give 0.16.
  Playable* player = mClip->getPlayable();
  // The movie manager keeps the duration in single precision.
  EXPECT_NEAR(0.36, player->getFrameTime(4), 1e-6);
  // Covers the step from row 3 to row 4 too, where the source jumps from index 5 to 9.
  for (int row = 0; row < mClip->getFrameCount(); ++row)
    EXPECT_EQ(row, player->getFrameIndexAt(player->getFrameTime(row))) << "row " << row;
}

TEST_F(IndexSpaces, SelectingSourceFramesSelectsTheirRowsClearingOnce) {
  // Selected beforehand so that the result shows whether the old selection was cleared.
  mSelection->select(mClip->index(0, 0), QItemSelectionModel::Select);
  Sequence sources(9, 9);
  sources.insert(12, 12);
  EXPECT_TRUE(mClip->selectSourceFrames(sources));
  // Source indices 9 and 12 are rows 4 and 7. Both remain, so the second item did not clear the
  // first.
  EXPECT_EQ((std::vector<int>{4, 7}), selectedRows());
  // A source frame that no row shows ends the selection with an exception.
  testing::expectThrowsMessage(
      [&] { mClip->selectSourceFrames(Sequence(7, 7)); }, "");
}

TEST_F(IndexSpaces, SelectingRowsClearsOnceAtTheFirst) {
  mSelection->select(mClip->index(0, 0), QItemSelectionModel::Select);
  EXPECT_TRUE(mClip->selectFrames({3, 7, 8}));
  // Row 8 is past the clip's end.
  EXPECT_EQ((std::vector<int>{3, 7}), selectedRows());
}

TEST_F(IndexSpaces, SelectedRowsAreGivenAsSourceFrames) {
  // Rows 3 and 4 lie on either side of the gap, so they map to 5 and 9 and not to neighbouring
  // indices.
  mSelection->select(QItemSelection(mClip->index(3, 0), mClip->index(4, 0)),
                     QItemSelectionModel::Select);
  Sequence frames;
  EXPECT_TRUE(mClip->getSelectedFrames(frames));
  EXPECT_EQ((std::vector<int>{5, 9}), frames.values());
}

TEST_F(IndexSpaces, ASelectionOverAnotherClipIsNotThisClipsSelection) {
  // The copy has the same rows but is another model, so equal content does not make the selection
  // its own.
  VideoClip other(*mClip);
  mSelection->select(mClip->index(3, 0), QItemSelectionModel::Select);
  // Filled beforehand, so that a refused call can be seen to leave the sequence untouched.
  Sequence frames(1, 2);
  EXPECT_FALSE(other.getSelectedFrames(frames));
  EXPECT_EQ((std::vector<int>{1, 2}), frames.values());
  EXPECT_FALSE(other.selectSourceFrames(Sequence(9, 9)));
  EXPECT_FALSE(other.selectFrames({1}));
  // The refused calls have not disturbed the selection in the first clip.
  EXPECT_EQ((std::vector<int>{3}), selectedRows());
  // Without a frame selector, no clip has a selection.
  BaseMovieNode::setFrameSelectionGetter({});
  EXPECT_FALSE(mClip->getSelectedFrames(frames));
}

// The image key joins the location and the pattern with a separator, so that two sequences
// whose texts run together alike (/a/b with c%04d.png, /a/bc with %04d.png) keep their pictures
// apart; a movie file's key is its path.
TEST(VideoClipImageKey, SeparatesTheDirectoryFromThePattern) {
  testing::TemporaryDirectory dir;
  const std::filesystem::path b = dir.path() / "b";
  const std::filesystem::path bc = dir.path() / "bc";
  std::filesystem::create_directories(b);
  std::filesystem::create_directories(bc);
  // Written beside the two directories, so neither sequence picks it up. One picture serves for
  // all four copies, as only the keys are compared.
  const std::string image = testing::writeIndexedFrames(dir.path().string(), 1, kSize, kSize)[0];
  for (const std::filesystem::path& path :
       {b / "c0001.png", b / "c0002.png", bc / "0001.png", bc / "0002.png"}) {
    std::filesystem::copy_file(image, path);
  }
  VideoClip first(b.string(), "c%04d.png");
  VideoClip second(bc.string(), "%04d.png");
  EXPECT_EQ(b.string() + "/c%04d.png", first.getImageKey());
  EXPECT_NE(first.getImageKey(), second.getImageKey());
}

}  // namespace
}  // namespace marquelle::app::models
