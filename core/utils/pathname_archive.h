#pragma once

// The archived form of path names (class version 1): "serializedRelative", then
// "relativeFilename", for every archive kind. Another stored version is refused with "incorrect
// serialization class version Pathname".
//
// Written against the process-wide serialization base (Pathname::setSerializationBase): with a
// base and a path, the path is stored relative to the base (resolvedRelativePath, which follows
// symbolic links in the base, so that a project saved into a linked folder finds its media
// again when read through the same link) and marked relative,
// unless the two share no root, when it is stored as held and marked absolute; an empty base or
// path stores the path as held. A name marked relative is read as the base at reading time
// joined with it (appendPath: slashes only, ".." kept), so a project folder moved with its media
// still resolves, and a name such as "/etc/x" marked relative stays under the base.
//
// Non-intrusive, so that the path library itself stays free of the archive library.

#include <string>

#include <boost/mpl/int.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

#include "core/exception/exception.h"
#include "core/utils/path_grammar.h"
#include "core/utils/pathname.h"

BOOST_CLASS_VERSION(marquelle::core::utils::Pathname, 1)

namespace boost::serialization {

template <typename Archive>
void save(Archive& archive, const marquelle::core::utils::Pathname& path,
          const unsigned int /*version*/) {
  namespace utils = marquelle::core::utils;
  const std::string& base = utils::Pathname::serializationBase();
  const std::string held = path.string();
  std::string relativeFilename = held;
  bool serializedRelative = false;
  if (!base.empty() && !held.empty()) {
    relativeFilename = utils::resolvedRelativePath(base, held);
    serializedRelative = relativeFilename != held;
  }
  archive << BOOST_SERIALIZATION_NVP(serializedRelative);
  archive << BOOST_SERIALIZATION_NVP(relativeFilename);
}

template <typename Archive>
void load(Archive& archive, marquelle::core::utils::Pathname& path, const unsigned int version) {
  namespace utils = marquelle::core::utils;
  marquelle::core::exception::throwUnless(version == 1,
                                          "incorrect serialization class version Pathname");
  bool serializedRelative = false;
  std::string relativeFilename;
  archive >> BOOST_SERIALIZATION_NVP(serializedRelative);
  archive >> BOOST_SERIALIZATION_NVP(relativeFilename);
  // appendPath puts no second slash before a name that begins with one, so "/etc/x" marked
  // relative stays under the base.
  if (serializedRelative) {
    relativeFilename = utils::appendPath(utils::Pathname::serializationBase(), relativeFilename);
  }
  path = utils::Pathname(std::move(relativeFilename));
}

template <typename Archive>
void serialize(Archive& archive, marquelle::core::utils::Pathname& path,
               const unsigned int version) {
  split_free(archive, path, version);
}

}  // namespace boost::serialization
