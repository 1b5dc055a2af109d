#pragma once

// A clip model whose frame count, frame size, source frame numbers and margins a test sets, with
// a player that records where it is sent, and a movie node over such a clip: for the tests of
// the nodes that read a clip (streams, control frames, shapes, movie nodes) without footage.
// Header-only; GUI thread only, like the clips and nodes it stands in for.

#include <memory>
#include <utility>
#include <vector>

#include "app/models/clips/playable.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/base_movie_node.h"
#include "core/sequence/sequence.h"

namespace marquelle::testing {

// A player that stands where it is sent: every seek is recorded and announced at once.
class ScriptedPlayer : public app::models::Playable {
 public:
  struct Seek {
    int index;
    bool exact;
    bool wait;
    bool operator==(const Seek& other) const {
      return index == other.index && exact == other.exact && wait == other.wait;
    }
  };

  void initialise() override {}
  void play() override { setPlaying(true); }
  void stop() override { setPlaying(false); }
  void stepForward() override {}
  bool advance() override { return false; }
  void beginScrub() override {}
  void endScrub() override {}
  bool isScrubbing() override { return false; }
  double getDuration() override { return 0.0; }
  int getFrameCount() override { return 0; }
  int getFrameIndexAt(double) override { return 0; }
  double getFrameTime(int) override { return 0.0; }
  bool isPlaying() override { return mPlaying; }
  void seek(int index, bool exact, bool wait) override {
    mSeeks.push_back({index, exact, wait});
    mCurrent = index;
    emit frameChanged(index);
  }
  app::models::Frame* getFrame() override { return nullptr; }
  int getCurrentIndex() override { return mCurrent; }
  app::models::VideoClipModel* getClip() override { return nullptr; }

  void setPlaying(bool playing) { mPlaying = playing; }
  // Stands on the frame without announcing it (where the user left the player).
  void standAt(int index) { mCurrent = index; }
  const std::vector<Seek>& seeks() const { return mSeeks; }
  void clearSeeks() { mSeeks.clear(); }

 private:
  int mCurrent = 0;
  bool mPlaying = false;
  std::vector<Seek> mSeeks;
};

inline std::ostream& operator<<(std::ostream& out, const ScriptedPlayer::Seek& seek) {
  return out << "seek(" << seek.index << ", " << seek.exact << ", " << seek.wait << ")";
}

// Rows 0 … frameCount - 1 over source frames firstSource … ; a player unless told otherwise.
class ScriptedClip : public app::models::VideoClipModel {
 public:
  ScriptedClip(int frameCount, int width, int height, int firstSource = 0)
      : mWidth(width), mHeight(height) {
    setSource(frameCount, firstSource);
  }

  int rowCount(const QModelIndex& = QModelIndex()) const override { return mSequence.size(); }
  QVariant data(const QModelIndex& index, int) const override { return index.row(); }
  int getFrameCount() override { return mSequence.size(); }
  app::models::Frame* getFrame(int) override { return nullptr; }
  int getSourceFrameIndex(int row) override { return mSequence.valueAt(row); }
  app::models::CameraMove* getCameraMove() override { return nullptr; }
  std::unique_ptr<VideoClipModel> clone() override { return nullptr; }
  app::models::Playable* getPlayable() override { return mHasPlayer ? &mPlayer : nullptr; }
  const core::sequence::Sequence& getFrameSequence() override { return mSequence; }
  void setFrameSequence(const core::sequence::Sequence& sequence) override { mSequence = sequence; }
  int getFrameWidth() override { return mWidth; }
  int getFrameHeight() override { return mHeight; }
  float getPixelAspectRatio() override { return 1.0f; }
  core::movie::Movie* getMovie() override { return nullptr; }
  const core::movie::Movie* getMovie() const override { return nullptr; }
  QString getName() override { return mName; }
  void setName(const QString& name) override { mName = name; }
  QString getFrameRangeText() override {
    return "[" + QString::fromStdString(mSequence.toString(1)) + "]";
  }
  bool hasMargins() override { return mHasMargins; }
  void setMargins(const core::geometry::Rectangle<int>& margins) override { mMargins = margins; }
  core::geometry::Rectangle<int> getMargins() override {
    return mMargins == core::geometry::Rectangle<int>() ? VideoClipModel::getMargins() : mMargins;
  }

  void setSource(int frameCount, int firstSource) {
    mSequence = frameCount > 0 ? core::sequence::Sequence(firstSource, firstSource + frameCount - 1)
                               : core::sequence::Sequence();
  }
  void setFrameSize(int width, int height) {
    mWidth = width;
    mHeight = height;
  }
  void setHasPlayer(bool hasPlayer) { mHasPlayer = hasPlayer; }
  void setHasMargins(bool hasMargins) { mHasMargins = hasMargins; }
  ScriptedPlayer& player() { return mPlayer; }

 private:
  core::sequence::Sequence mSequence;
  int mWidth;
  int mHeight;
  QString mName = "clip";
  bool mHasPlayer = true;
  bool mHasMargins = true;
  core::geometry::Rectangle<int> mMargins;
  ScriptedPlayer mPlayer;
};

// A movie node that shows the clip it is given (not owned); any child while not busy.
class ClipNode : public app::models::BaseMovieNode {
 public:
  ClipNode(app::models::VideoClipModel* clip, const QString& name)
      : BaseMovieNode("Clip", name), mClip(clip) {
    setObjectName(name);
  }
  app::models::VideoClipModel* getVideoClipModel() override { return mClip; }
  void setClip(app::models::VideoClipModel* clip) { mClip = clip; }

 private:
  app::models::VideoClipModel* mClip;
};

}  // namespace marquelle::testing
