#pragma once

// A movie node over a scripted clip that the project file stores, for the tests and the benchmark
// of project files until the clip nodes' own forms exist: archived (class version 1, export key
// "TestClip") as its BaseMovieNode part, then "mFrameCount", "mWidth", "mHeight" (the clip's
// shape) and "mSource" (a path name, so that relative names are written and read). A node can be
// told to refuse being written, for the tests of a save that fails half way. GUI thread only.

#include <memory>
#include <string>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/clips/video_clip.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/project.h"
#include "core/utils/pathname.h"
#include "testing/scripted_clip.h"

namespace marquelle::testing {

class ArchivedClipNode : public app::models::BaseMovieNode {
 public:
  ArchivedClipNode();
  ArchivedClipNode(int frameCount, int width, int height, const std::string& source);
  ~ArchivedClipNode() override;

  app::models::VideoClipModel* getVideoClipModel() override { return &mClip; }
  ScriptedClip& clip() { return mClip; }
  const core::utils::Pathname& source() const { return mSource; }
  int frameCount() const { return mFrameCount; }
  // From now on writing this node throws "ArchivedClipNode, refused to be written".
  void refuseWriting() { mRefuseWriting = true; }

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  int mFrameCount = 0;
  ScriptedClip mClip{0, 0, 0};
  core::utils::Pathname mSource;
  bool mRefuseWriting = false;
};

// A video clip without movie that project files store, for the clip nodes' tests until video
// clips have their own archived form: archived (class version 1, export key "TestVideoClip") as
// "mLabel" alone.
class ArchivedVideoClip : public app::models::VideoClip {
 public:
  explicit ArchivedVideoClip(std::string label = std::string()) : mLabel(std::move(label)) {}
  const std::string& label() const { return mLabel; }

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  std::string mLabel;
};

// A project holding one clip node (frameCount frames of width x height, its source the given
// path) with an action stream group of `streams` streams, each with a control frame at every
// frame from 0 to controlFrames - 1, each holding a rectangle and a polygon whose vertices differ
// from frame to frame and stream to stream.
std::shared_ptr<app::models::Project> makeStreamProject(int streams, int controlFrames,
                                                        const std::string& source);

// Every archived field of the node and its subtree, in order, one line per node, so that two
// trees can be compared field by field. Path names are shown lexically normalised.
std::string describeArchivedTree(const marquelle::app::framework::BaseNode& node);

}  // namespace marquelle::testing

BOOST_CLASS_VERSION(marquelle::testing::ArchivedClipNode, 1)
BOOST_CLASS_VERSION(marquelle::testing::ArchivedVideoClip, 1)
