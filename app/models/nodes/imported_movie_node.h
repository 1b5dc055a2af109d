#pragma once

// ImportedMovieNode: one import of the import tree, a movie file, the numbered images of a
// directory or a list of image files, which it owns as a VideoClip. It offers the commands on the
// whole clip (play, make a clip, write a movie or images, close) and, while the project tree
// exists, Create Project. It is closed rather than deleted, and cannot be cut or copied. GUI
// thread only.
//
// Archived (class version 1, export key "ImportedMovie") as its BaseMovieNode part, then
// "mVideoClipModel" (its clip, in the form of a clip node's "mModel") and "mFilenames" (the
// imported file names in import order).

#include <memory>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_import_node.h"

namespace marquelle::app::models {

class VideoClip;

class ImportedMovieNode : public BaseImportNode {
 public:
  // For reading: no clip and no file names yet.
  ImportedMovieNode();
  // Opens the clip the names make and takes its movie's name; the clip's and the movie layer's
  // failures pass through, and no node is made.
  explicit ImportedMovieNode(const std::string& file);
  explicit ImportedMovieNode(const std::vector<std::string>& files);
  // Ends a validation still running before the clip goes.
  ~ImportedMovieNode() override;

  VideoClipModel* getVideoClipModel() override;
  VideoClipModel* getVideoClip() override;
  // The tool tip is where the movie was read from.
  QVariant data(int role) const override;

  const std::vector<std::string>& getFilenames() const { return mFilenames; }

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  ImportedMovieNode(const std::vector<std::string>& files, const char* failure);
  void setUpCommands();

  std::unique_ptr<VideoClip> mVideoClipModel;
  std::vector<std::string> mFilenames;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::ImportedMovieNode, 1)
