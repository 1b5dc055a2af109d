#pragma once

// BaseMovieChildNode: a node without a clip of its own that shows the clip of the nearest movie
// node above it (streams and their groups, control frames, scenes, output clips, analyses before
// their results). GUI thread only.
//
// Archived in project files (class version 1, no export key) as its BaseMovieNode part under
// "BaseMovieNode"; another class version is refused with "incorrect serialization class version
// BaseMovieChildNode".

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_movie_node.h"

namespace marquelle::app::models {

class BaseMovieChildNode : public BaseMovieNode {
 public:
  BaseMovieChildNode(const QString& typeName, const QString& name);
  explicit BaseMovieChildNode(const QString& typeName);
  ~BaseMovieChildNode() override;

  // The clip of the first movie node among the ancestors (this node not asked); null without one.
  VideoClipModel* getVideoClipModel() override;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);
};

}  // namespace marquelle::app::models

BOOST_SERIALIZATION_ASSUME_ABSTRACT(marquelle::app::models::BaseMovieChildNode)
BOOST_CLASS_VERSION(marquelle::app::models::BaseMovieChildNode, 1)
