#pragma once

// Node kinds for the tests of node editing and the node clipboard: a node that counts how often
// it is written and remembers the path-name base it was written and read under, and one whose
// busy flag a test sets. Header-only; it exports the kinds with the archive library, so include
// it in one source file of a test program, which links app_framework.

#include <string>
#include <vector>

#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>

#include "app/framework/node.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/utils/pathname.h"

namespace marquelle::testing {

class CountingNode : public app::framework::Node {
 public:
  CountingNode() : Node("Counting") {}
  explicit CountingNode(const QString& name) : Node("Counting", name) { setObjectName(name); }

  bool isBusy() const override { return mBusy; }
  void setBusy(bool busy) { mBusy = busy; }

  // Every write of any counting node, and the path-name bases seen while writing and reading.
  static inline int saves = 0;
  static inline std::vector<std::string> basesSeen;
  // Makes every write fail, as a node kind that cannot be archived would.
  static inline bool failWrites = false;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int) const {
    ++saves;
    basesSeen.push_back(core::utils::Pathname::serializationBase());
    if (failWrites) throw core::exception::Exception("CountingNode, write refused");
    archive << boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
  }
  template <class Archive>
  void load(Archive& archive, unsigned int) {
    basesSeen.push_back(core::utils::Pathname::serializationBase());
    archive >> boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
    setObjectName(name());
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  bool mBusy = false;
};

}  // namespace marquelle::testing

BOOST_CLASS_EXPORT_GUID(marquelle::testing::CountingNode, "CountingNode")
