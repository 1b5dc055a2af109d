#include "core/archive/xml_input_archive.h"

// Boost compiles its archive templates only for its own archives; a derived archive instantiates
// them itself.
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_xml_iarchive.ipp>
#include <boost/archive/impl/xml_iarchive_impl.ipp>

namespace boost::archive {
template class detail::archive_serializer_map<marquelle::core::archive::XmlInputArchive>;
template class basic_xml_iarchive<marquelle::core::archive::XmlInputArchive>;
template class xml_iarchive_impl<marquelle::core::archive::XmlInputArchive>;
}  // namespace boost::archive

namespace marquelle::core::archive {

XmlInputArchive::XmlInputArchive(std::istream& in, unsigned int flags) : Base(in, flags) {
  if ((flags & boost::archive::no_header) == 0) init();
}

XmlInputArchive::~XmlInputArchive() = default;

std::string XmlInputArchive::getElementPath() const {
  std::string path;
  for (const auto& name : mElementPath) path += name + "-> ";
  return path;
}

void XmlInputArchive::load_start(const char* name) {
  if (name == nullptr) return;
  // Recorded before the parse so that a failing start tag still names its element.
  mElementPath.emplace_back(name);
  mLastStartTag = name;
  boost::archive::basic_xml_iarchive<XmlInputArchive>::load_start(name);
}

void XmlInputArchive::load_end(const char* name) {
  boost::archive::basic_xml_iarchive<XmlInputArchive>::load_end(name);
  if (name == nullptr || mElementPath.empty()) return;
  mLastEndTag = mElementPath.back();
  mElementPath.pop_back();
}

}  // namespace marquelle::core::archive
