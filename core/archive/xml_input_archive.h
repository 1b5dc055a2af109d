#pragma once

// The one reader of the program's XML archives: project files, node copies (the clipboard and
// BaseNode::duplicate), side files and every other archived record are read through it, and
// through nothing else, because the text is outside input.
//
// It is Boost.Serialization's XML input archive with two additions:
// - it remembers where it is (the elements now open, the last start and end tag), so that a
//   failed read can say in which element it stopped;
// - it bounds everything the text decides, inside the reading itself, so that damaged or hostile
//   text fails with an exception and a message instead of crashing, hanging or exhausting
//   memory:
//   * elements nest at most kMaxElementDepth deep (the library reads nested items by recursion);
//   * every collection count is checked against what is left of the input before the library
//     reserves anything (each item takes at least kMinimumItemCharacters), and loaders that size
//     storage from a number of their own (the byte count of a Qt string) call checkCount first;
//   * class identities must follow the archive's own sequence (a new class takes the next
//     number, a reference names a class already known, a class is introduced once), a class
//     named in the text must be one this program reads and must fit the pointer it is read into,
//     and a class's version may not be newer than the class's current one: a class that checks
//     its version refuses with its own message, and the object of any other class is refused as
//     soon as its load returns ("incorrect serialization class version <class>");
//   * object identities must follow the sequence too, and a reference must name an object of
//     the class the pointer is read as;
//   * end tags are compared with the expected name by length as well as by characters;
//   * a stream that ends before the archive's closing root tag no longer ends the program when
//     the archive is destroyed (the closing root tag is then simply not read);
//   * the archive version in the header may not be newer than the library's own (the library
//     would narrow a larger number to 16 bits, asserting or wrapping);
//   * a text that ends inside a tag, a text value or the header is refused with what the reader
//     was reading and where the text ended, not with the library's message, which appends the
//     reason of whatever system call failed last.
// The reader's own refusals are ArchiveError, an archive_exception, so that every caller that
// handles the library's errors handles these as well.
//
// One archive serves one read of one seekable stream (a file or a string stream) on one thread
// and is destroyed afterwards; query the position after an exception and before destroying the
// archive.

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/type_info_implementation.hpp>

namespace boost::serialization {
class extended_type_info;
}  // namespace boost::serialization

namespace marquelle::core::archive {

// A damage of the archive text that the reader itself found. `code` is the closest of the
// library's codes (input_stream_error for a malformed structure, unsupported_class_version for a
// class version newer than the program's, unregistered_class for a class the program does not
// read); what() is the reader's own message.
class ArchiveError : public boost::archive::archive_exception {
 public:
  ArchiveError(exception_code code, std::string message);
  const char* what() const noexcept override;

 private:
  std::string mMessage;
};

class XmlInputArchive : public boost::archive::xml_iarchive_impl<XmlInputArchive> {
 public:
  // The deepest nesting of elements read. A node of a tree takes three element levels, so trees
  // up to about 340 levels read; the reader's recursion stays well inside a thread's stack.
  static constexpr std::size_t kMaxElementDepth = 1024;
  // The least text an item of a collection takes ("<a>1</a>"): a count is refused when the
  // input left could not hold that many items.
  static constexpr std::uintmax_t kMinimumItemCharacters = 7;

  // With flags 0 the archive reads and checks the XML archive header first; a stream without a
  // valid header makes the constructor throw boost::archive::archive_exception, and one whose
  // archive version is newer than the library's (boost::archive::BOOST_ARCHIVE_VERSION) throws
  // ArchiveError (unsupported_version) "XmlInputArchive, archive version N newer than the
  // reader's M". The stream must
  // be seekable (its length bounds every count; a stream in a good state whose length cannot be
  // told is refused with ArchiveError) and must outlive the archive.
  explicit XmlInputArchive(std::istream& in, unsigned int flags = 0);
  ~XmlInputArchive() override;

  // The names of the elements now open, outermost first, each followed by "-> ":
  // "Project-> a-> b-> ", or "" when none is open.
  std::string getElementPath() const;
  std::string getLastStartTag() const { return mLastStartTag; }
  std::string getLastEndTag() const { return mLastEndTag; }

  // Reads the archive's closing root tag now, for a reader that must know the text is whole (a
  // project file); the archive then reads nothing more. Throws ArchiveError (input_stream_error)
  // when the text ends before that tag or the tag is damaged.
  void readClosingTag();

  // The characters not yet read; 0 once the stream has failed.
  std::uintmax_t remainingCharacters() const;
  // Throws ArchiveError (input_stream_error) naming `what` and the count when `count` items, of
  // which every `items` take at least `characters` characters, cannot be in what is left of the
  // input (Base64 bytes: 4 characters per 3 items). Loaders call it with a number read from the
  // text before they allocate by it.
  void checkCount(std::uintmax_t count, std::uintmax_t characters, std::uintmax_t items,
                  const char* what) const;

  // Called by Boost's name-value-pair loading for every named item in place of the base's
  // operations. A failed start tag leaves its element on the path; so does a failed end tag,
  // because the path is shortened only after the tag has been read and checked. The end tag of
  // the outermost element is not compared, as in the library.
  void load_start(const char* name);
  void load_end(const char* name);

  // The archive library's hooks, through which the checks above see every class, object and
  // count the text introduces. Not for callers.
  using Base = boost::archive::xml_iarchive_impl<XmlInputArchive>;
  using Base::load;
  void load(boost::serialization::collection_size_type& count);
  void load(std::string& text);
  void load(std::wstring& text);
  template <class T>
  void load_override(T& t) {
    Base::load_override(t);
  }
  template <class T>
  void load_override(const boost::serialization::nvp<T*>& pointer) {
    const PointerTarget target(
        *this,
        boost::serialization::singleton<typename boost::serialization::type_info_implementation<
            T>::type>::get_const_instance());
    Base::load_override(pointer);
  }
  void load_override(boost::archive::class_id_type& id);
  void load_override(boost::archive::class_name_type& name);
  void load_override(boost::archive::object_id_type& id);
  void load_override(boost::archive::version_type& version);
  void register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer);
  void load_object(void* object, const boost::archive::detail::basic_iserializer& serializer);
  const boost::archive::detail::basic_pointer_iserializer* load_pointer(
      void*& pointer, const boost::archive::detail::basic_pointer_iserializer* declared,
      const boost::archive::detail::basic_pointer_iserializer* (*finder)(
          const boost::serialization::extended_type_info&));

 private:
  using Serializer = boost::archive::detail::basic_iserializer;
  using TypeInfo = boost::serialization::extended_type_info;

  // The declared type of the pointer being read, for the duration of its read.
  class PointerTarget {
   public:
    PointerTarget(XmlInputArchive& archive, const TypeInfo& type);
    ~PointerTarget();
    PointerTarget(const PointerTarget&) = delete;
    PointerTarget& operator=(const PointerTarget&) = delete;

   private:
    XmlInputArchive& mArchive;
  };

  // Records a class the library registers, in the library's order of class identities.
  void noteClass(const Serializer& serializer);
  // Throws unless an object of the class can be read into the pointer now being read.
  void checkPointerTarget(const TypeInfo& type) const;
  // Reads and checks the header, in place of the base's init.
  void readHeader();
  // Runs one parse of the library's grammar, which reports a text that ends inside what it parses
  // as a stream error carrying the reason of the last failed system call: refused instead with
  // what was read (`inside`: "a start tag") and where the text ended.
  template <class Parse>
  auto parseOrRefuse(const char* inside, Parse&& parse) -> decltype(parse());
  // Sets the stream failed when no '>' is left, so that the base's reading of the closing root
  // tag in its destructor cannot throw.
  void protectWindup();

  std::vector<std::string> mElementPath;
  std::string mLastStartTag;
  std::string mLastEndTag;
  // Start tags read whose end tag is not yet read.
  std::size_t mOpenElements = 0;
  std::streamoff mEnd = 0;

  // The classes the library has registered, by class identity, and the identity of each.
  std::vector<const Serializer*> mClasses;
  std::unordered_map<const Serializer*, std::size_t> mClassIds;
  // The class of each object identity.
  std::vector<const Serializer*> mObjects;
  // The class whose attributes (version, object identity) are read next.
  const Serializer* mPendingClass = nullptr;
  // The serializer the library gives the pointer being read; null for an abstract declared type.
  const boost::archive::detail::basic_pointer_iserializer* mDeclaredPointer = nullptr;
  std::vector<const TypeInfo*> mPointerTargets;
  // The classes whose version in the text is newer than the program's.
  std::vector<const Serializer*> mNewerClasses;
};

}  // namespace marquelle::core::archive

// Lets exported classes load through this archive.
BOOST_SERIALIZATION_REGISTER_ARCHIVE(marquelle::core::archive::XmlInputArchive)
