#include "core/archive/xml_input_archive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/xml_archive_exception.hpp>
#include <boost/core/demangle.hpp>
#include <boost/serialization/extended_type_info.hpp>
#include <boost/serialization/void_cast.hpp>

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

namespace {

using boost::archive::archive_exception;

// What the library reads when a start tag does not carry the attribute: values no archive
// writes, so that a pointer or object without them is refused instead of taking the attributes of
// an earlier tag (or, for the first tag, memory the library never set).
constexpr int_least16_t kNoClassId = std::numeric_limits<int_least16_t>::min();
constexpr uint_least32_t kNoObjectId = std::numeric_limits<uint_least32_t>::max();

// The class as messages name it: its export key, else its C++ name without namespaces.
std::string className(const boost::serialization::extended_type_info& type) {
  if (type.get_key() != nullptr) return type.get_key();
  const std::string full = boost::core::demangle(type.get_debug_info());
  int nesting = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (full[i] == '<') ++nesting;
    if (full[i] == '>') --nesting;
    if (nesting == 0 && full.compare(i, 2, "::") == 0) start = i + 2;
  }
  return full.substr(start);
}

[[noreturn]] void refuse(const std::string& message) {
  throw ArchiveError(archive_exception::input_stream_error, message);
}

}  // namespace

ArchiveError::ArchiveError(exception_code code, std::string message)
    : archive_exception(code), mMessage(std::move(message)) {}

const char* ArchiveError::what() const noexcept { return mMessage.c_str(); }

XmlInputArchive::PointerTarget::PointerTarget(XmlInputArchive& archive, const TypeInfo& type)
    : mArchive(archive) {
  mArchive.mPointerTargets.push_back(&type);
}

XmlInputArchive::PointerTarget::~PointerTarget() { mArchive.mPointerTargets.pop_back(); }

XmlInputArchive::XmlInputArchive(std::istream& in, unsigned int flags) : Base(in, flags) {
  if (in.good()) {
    std::streambuf& buffer = *in.rdbuf();
    const std::streampos start = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    const std::streampos end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
    if (start == std::streampos(-1) || end == std::streampos(-1) ||
        buffer.pubseekpos(start, std::ios::in) != start)
      refuse("XmlInputArchive, the input stream cannot tell its length");
    mEnd = end;
  }
  if ((flags & boost::archive::no_header) == 0) readHeader();
}

template <class Parse>
auto XmlInputArchive::parseOrRefuse(const char* inside, Parse&& parse) -> decltype(parse()) {
  try {
    return parse();
  } catch (const ArchiveError&) {
    throw;
  } catch (const archive_exception& e) {
    if (e.code != archive_exception::input_stream_error || !get_is().eof()) throw;
    refuse(std::string("XmlInputArchive, the text ends inside ") + inside + ", after " +
           std::to_string(mEnd) + " characters");
  }
}

void XmlInputArchive::readHeader() {
  parseOrRefuse("the archive header", [this] { gimpl->init(get_is()); });
  // Compared before the library narrows the number to its 16-bit version type.
  const unsigned int version = gimpl->rv.version;
  const unsigned int own = boost::archive::BOOST_ARCHIVE_VERSION();
  if (version > own)
    throw ArchiveError(archive_exception::unsupported_version,
                       "XmlInputArchive, archive version " + std::to_string(version) +
                           " newer than the reader's " + std::to_string(own));
  set_library_version(boost::serialization::library_version_type(version));
}

XmlInputArchive::~XmlInputArchive() { protectWindup(); }

void XmlInputArchive::protectWindup() {
  // The base reads the closing root tag unless an exception is on its way, and a stream that
  // ends first makes that read throw from a destructor. The result of the read is ignored, so a
  // failed stream, which the read skips, changes nothing else.
  std::istream& in = get_is();
  if ((get_flags() & boost::archive::no_header) != 0) return;
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return;
  }
  std::streambuf& buffer = *in.rdbuf();
  const std::streampos position = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  bool closes = false;
  for (int c = buffer.sgetc(); c != std::char_traits<char>::eof(); c = buffer.snextc()) {
    if (c == '>') {
      closes = true;
      break;
    }
  }
  if (position == std::streampos(-1) || buffer.pubseekpos(position, std::ios::in) != position ||
      !closes)
    in.setstate(std::ios::failbit);
}

void XmlInputArchive::readClosingTag() {
  std::istream& in = get_is();
  protectWindup();
  if (!in.good())
    throw ArchiveError(archive_exception::input_stream_error,
                       "the archive ends before its closing root tag");
  const bool read = parseOrRefuse("the closing root tag", [this, &in] { return gimpl->windup(in); });
  // The base's destructor reads the tag unless the stream has failed.
  in.setstate(std::ios::failbit);
  if (!read)
    throw ArchiveError(archive_exception::input_stream_error,
                       "the archive's closing root tag is damaged");
}

std::string XmlInputArchive::getElementPath() const {
  std::string path;
  for (const auto& name : mElementPath) path += name + "-> ";
  return path;
}

std::uintmax_t XmlInputArchive::remainingCharacters() const {
  std::istream& in = const_cast<XmlInputArchive*>(this)->get_is();
  if (!in.good()) return 0;
  const std::streampos position = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
  if (position == std::streampos(-1) || std::streamoff(position) > mEnd) return 0;
  return static_cast<std::uintmax_t>(mEnd - std::streamoff(position));
}

void XmlInputArchive::checkCount(std::uintmax_t count, std::uintmax_t characters,
                                 std::uintmax_t items, const char* what) const {
  const std::uintmax_t left = remainingCharacters();
  // count * characters / items > left, without overflow: the left side only grows with count.
  const std::uintmax_t most =
      left / std::max<std::uintmax_t>(characters, 1) * std::max<std::uintmax_t>(items, 1) +
      (left % std::max<std::uintmax_t>(characters, 1)) * std::max<std::uintmax_t>(items, 1) /
          std::max<std::uintmax_t>(characters, 1);
  if (count > most)
    refuse(std::string("XmlInputArchive, ") + what + " " + std::to_string(count) +
           " larger than the " + std::to_string(left) + " characters left could hold");
}

void XmlInputArchive::load_start(const char* name) {
  if (name == nullptr) return;
  // Recorded before the parse so that a failing start tag still names its element.
  mElementPath.emplace_back(name);
  mLastStartTag = name;
  if (mElementPath.size() > kMaxElementDepth)
    refuse("XmlInputArchive, elements nested deeper than " + std::to_string(kMaxElementDepth));
  auto& attributes = gimpl->rv;
  attributes.class_id = kNoClassId;
  attributes.object_id = kNoObjectId;
  attributes.version = 0;
  attributes.tracking_level = false;
  if (!parseOrRefuse("a start tag", [this] { return gimpl->parse_start_tag(get_is()); }))
    throw archive_exception(archive_exception::input_stream_error);
  ++mOpenElements;
}

void XmlInputArchive::load_end(const char* name) {
  if (name == nullptr) return;
  if (!parseOrRefuse("an end tag", [this] { return gimpl->parse_end_tag(get_is()); }))
    throw archive_exception(archive_exception::input_stream_error);
  // The outermost element's end tag is not compared, as in the library.
  if (mOpenElements > 0) --mOpenElements;
  if (mOpenElements > 0 && (get_flags() & boost::archive::no_xml_tag_checking) == 0 &&
      gimpl->rv.object_name != name) {
    throw boost::archive::xml_archive_exception(
        boost::archive::xml_archive_exception::xml_archive_tag_mismatch, name);
  }
  if (mElementPath.empty()) return;
  mLastEndTag = mElementPath.back();
  mElementPath.pop_back();
}

void XmlInputArchive::load(boost::serialization::collection_size_type& count) {
  Base::load(count);
  checkCount(count, kMinimumItemCharacters, 1, "collection count");
}

void XmlInputArchive::load(std::string& text) {
  parseOrRefuse("a text", [this, &text] { Base::load(text); });
}

void XmlInputArchive::load(std::wstring& text) {
  parseOrRefuse("a text", [this, &text] { Base::load(text); });
}

void XmlInputArchive::noteClass(const Serializer& serializer) {
  if (mClassIds.emplace(&serializer, mClasses.size()).second) mClasses.push_back(&serializer);
}

void XmlInputArchive::checkPointerTarget(const TypeInfo& type) const {
  if (mPointerTargets.empty()) return;
  const TypeInfo& target = *mPointerTargets.back();
  // Only offsets are computed from the address, so any address inside an object serves.
  static const char probe[4096] = {};
  if (boost::serialization::void_upcast(type, target, probe + sizeof(probe) / 2) == nullptr)
    throw ArchiveError(
        archive_exception::unregistered_cast,
        "XmlInputArchive, a " + className(type) + " where a " + className(target) + " is read");
}

void XmlInputArchive::register_basic_serializer(const Serializer& serializer) {
  noteClass(serializer);
  Base::register_basic_serializer(serializer);
}

void XmlInputArchive::load_object(void* object, const Serializer& serializer) {
  noteClass(serializer);
  mPendingClass = &serializer;
  Base::load_object(object, serializer);
  // A class that checks its version has refused by now with its own message; one that does not
  // is refused here, before anything it read is used.
  if (std::find(mNewerClasses.begin(), mNewerClasses.end(), &serializer) != mNewerClasses.end())
    throw ArchiveError(archive_exception::unsupported_class_version,
                       "class version " + className(serializer.get_eti()));
}

const boost::archive::detail::basic_pointer_iserializer* XmlInputArchive::load_pointer(
    void*& pointer, const boost::archive::detail::basic_pointer_iserializer* declared,
    const boost::archive::detail::basic_pointer_iserializer* (*finder)(const TypeInfo&)) {
  mDeclaredPointer = declared;
  mPendingClass = nullptr;
  return Base::load_pointer(pointer, declared, finder);
}

void XmlInputArchive::load_override(boost::archive::class_id_type& id) {
  Base::load_override(id);
  const int value = static_cast<int_least16_t>(id);
  mPendingClass = nullptr;
  if (value == -1) return;  // a null pointer
  const std::size_t known = mClasses.size();
  if (value >= 0 && static_cast<std::size_t>(value) < known) {
    mPendingClass = mClasses[static_cast<std::size_t>(value)];
    checkPointerTarget(mPendingClass->get_eti());
    return;
  }
  // A new class must take the next number, and only a polymorphic pointer introduces one by
  // name; the declared class of any other pointer is registered before its identity is read.
  const bool byName =
      mDeclaredPointer == nullptr || mDeclaredPointer->get_basic_serializer().is_polymorphic();
  if (value < 0 || static_cast<std::size_t>(value) != known || !byName)
    refuse("XmlInputArchive, class id " + std::to_string(value) + " out of sequence (" +
           std::to_string(known) + " classes known)");
}

void XmlInputArchive::load_override(boost::archive::class_name_type& name) {
  Base::load_override(name);
  const char* key = name;
  const TypeInfo* type = boost::serialization::extended_type_info::find(key);
  if (type == nullptr)
    throw ArchiveError(archive_exception::unregistered_class,
                       std::string("XmlInputArchive, unknown class \"") + key + "\"");
  const auto* pointerSerializer =
      static_cast<const boost::archive::detail::basic_pointer_iserializer*>(
          boost::archive::detail::archive_serializer_map<XmlInputArchive>::find(*type));
  if (pointerSerializer == nullptr)
    throw ArchiveError(archive_exception::unregistered_class,
                       std::string("XmlInputArchive, class \"") + key + "\" is not read here");
  const Serializer& serializer = pointerSerializer->get_basic_serializer();
  if (mClassIds.count(&serializer) != 0)
    refuse(std::string("XmlInputArchive, class \"") + key + "\" introduced twice");
  checkPointerTarget(*type);
  noteClass(serializer);
  mPendingClass = &serializer;
}

void XmlInputArchive::load_override(boost::archive::object_id_type& id) {
  Base::load_override(id);
  const std::size_t value = static_cast<uint_least32_t>(id);
  const std::size_t known = mObjects.size();
  if (value < known) {
    if (mObjects[value] != mPendingClass)
      refuse("XmlInputArchive, object _" + std::to_string(value) + " referred to as another class");
    return;
  }
  if (value != known)
    refuse("XmlInputArchive, object id " +
           (value == kNoObjectId ? std::string("missing") : "_" + std::to_string(value)) +
           " out of sequence (" + std::to_string(known) + " objects known)");
  mObjects.push_back(mPendingClass);
}

void XmlInputArchive::load_override(boost::archive::version_type& version) {
  Base::load_override(version);
  if (mPendingClass == nullptr) return;
  if (static_cast<unsigned int>(version) > mPendingClass->version())
    mNewerClasses.push_back(mPendingClass);
}

}  // namespace marquelle::core::archive
