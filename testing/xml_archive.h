#pragma once

// Writing a value into an XML archive in memory and reading it back, for the tests of archived
// forms. Header-only; a test that includes it links Boost.Serialization itself (through the
// library under test).

#include <sstream>
#include <string>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include "core/exception/exception.h"

namespace marquelle::testing {

// The whole archive text, with the standard header, holding the value under `element`.
template <typename T>
std::string writeXml(const char* element, const T& value) {
  std::ostringstream out;
  {
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp(element, value);
  }
  return out.str();
}

// The value read from the element of that name into a default-constructed T, through the
// library's XML input archive or another one built on it (the project file reader).
template <typename T, typename InputArchive = boost::archive::xml_iarchive>
T readXml(const char* element, const std::string& text) {
  std::istringstream in(text);
  InputArchive archive(in);
  T value;
  archive >> boost::serialization::make_nvp(element, value);
  return value;
}

// What reading fails with: the program's message, "archive: " and the archive library's, or
// "nothing thrown".
template <typename T, typename InputArchive = boost::archive::xml_iarchive>
std::string readXmlFailure(const char* element, const std::string& text) {
  try {
    readXml<T, InputArchive>(element, text);
  } catch (const core::exception::Exception& e) {
    return e.what();
  } catch (const boost::archive::archive_exception& e) {
    return std::string("archive: ") + e.what();
  }
  return "nothing thrown";
}

// The value as the library's text archive holds it (the same values in the same order as the
// XML form, without names), and read back from it.
template <typename T>
std::string writeText(const T& value) {
  std::ostringstream out;
  {
    boost::archive::text_oarchive archive(out);
    archive << value;
  }
  return out.str();
}

template <typename T>
T readText(const std::string& text) {
  std::istringstream in(text);
  boost::archive::text_iarchive archive(in);
  T value;
  archive >> value;
  return value;
}

}  // namespace marquelle::testing
