#pragma once

// The archive through which project files are read: Boost.Serialization's XML input archive that
// also remembers where it is, so that a failed read can say in which element it stopped. One
// archive serves one read of one stream on one thread and is destroyed afterwards; query the
// position after an exception and before destroying the archive.

#include <istream>
#include <string>
#include <vector>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/serialization/export.hpp>

namespace marquelle::core::archive {

class XmlInputArchive : public boost::archive::xml_iarchive_impl<XmlInputArchive> {
 public:
  // With flags 0 the archive reads and checks the XML archive header first; a stream without a
  // valid header makes the constructor throw boost::archive::archive_exception. The stream must
  // outlive the archive.
  explicit XmlInputArchive(std::istream& in, unsigned int flags = 0);
  ~XmlInputArchive() override;

  // The names of the elements now open, outermost first, each followed by "-> ":
  // "Project-> a-> b-> ", or "" when none is open.
  std::string getElementPath() const;
  std::string getLastStartTag() const { return mLastStartTag; }
  std::string getLastEndTag() const { return mLastEndTag; }

  // Called by Boost's name-value-pair loading for every named item in place of the base's
  // operations. A failed start tag leaves its element on the path; so does a failed end tag,
  // because the path is shortened only after the base has read the tag.
  void load_start(const char* name);
  void load_end(const char* name);

 private:
  using Base = boost::archive::xml_iarchive_impl<XmlInputArchive>;

  std::vector<std::string> mElementPath;
  std::string mLastStartTag;
  std::string mLastEndTag;
};

}  // namespace marquelle::core::archive

// Lets exported classes load through this archive.
BOOST_SERIALIZATION_REGISTER_ARCHIVE(marquelle::core::archive::XmlInputArchive)
