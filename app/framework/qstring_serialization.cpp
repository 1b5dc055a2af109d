#include "app/framework/qstring_serialization.h"

#include <cstdint>
#include <string>
#include <type_traits>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/iterators/dataflow_exception.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/nvp.hpp>

#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"

namespace boost::serialization {

template <class Archive>
void save(Archive& archive, const QByteArray& bytes, unsigned int) {
  const int size = static_cast<int>(bytes.size());
  archive << make_nvp("size", size);
  if (size != 0) {
    // The archive only reads the bytes.
    binary_object data = make_binary_object(const_cast<char*>(bytes.constData()), size);
    archive << make_nvp("bytes", data);
  }
}

namespace {

// The library's own readers bound nothing the text asks for. They are instantiated only because
// every translation unit that sees the library's XML reader instantiates for it the types it
// archives (node kinds and their Qt strings).
[[noreturn]] void refuseReader(const char* type) {
  throw marquelle::core::exception::Exception(
      std::string(type) + ", read through an archive other than core::archive::XmlInputArchive");
}

void loadBytes(marquelle::core::archive::XmlInputArchive& archive, QByteArray& bytes) {
  int size = 0;
  archive >> make_nvp("size", size);
  // A hostile or damaged file: a negative count would leave no room for what load_binary writes,
  // and a count the text cannot hold (Base64 takes four characters for three bytes) would
  // allocate what is never filled.
  if (size < 0) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                            "negative byte array size");
  }
  archive.checkCount(static_cast<std::uintmax_t>(size), 4, 3, "byte array size");
  bytes.resize(size);
  if (size == 0) return;
  bytes.detach();
  binary_object data = make_binary_object(bytes.data(), static_cast<std::size_t>(size));
  try {
    archive >> make_nvp("bytes", data);
  } catch (const boost::archive::iterators::dataflow_exception& e) {
    // Characters that are not Base64: reported like every other damage of the archive.
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                            e.what());
  }
}

}  // namespace

template <class Archive>
void load(Archive& archive, QByteArray& bytes, unsigned int) {
  if constexpr (std::is_same_v<Archive, marquelle::core::archive::XmlInputArchive>)
    loadBytes(archive, bytes);
  else
    refuseReader("QByteArray");
}

template <class Archive>
void save(Archive& archive, const QString& text, unsigned int) {
  const QByteArray utf8 = text.toUtf8();
  archive << make_nvp("qstring", utf8);
}

template <class Archive>
void load(Archive& archive, QString& text, unsigned int) {
  if constexpr (!std::is_same_v<Archive, marquelle::core::archive::XmlInputArchive>)
    refuseReader("QString");
  QByteArray utf8;
  archive >> make_nvp("qstring", utf8);
  const char* data = utf8.constData();
  text = QString::fromUtf8(data, static_cast<qsizetype>(qstrlen(data)));
}

#define MARQUELLE_QT_STRING_OUTPUT(Archive)                                       \
  template void save<Archive>(Archive&, const QByteArray&, unsigned int);          \
  template void save<Archive>(Archive&, const QString&, unsigned int);
#define MARQUELLE_QT_STRING_INPUT(Archive)                                        \
  template void load<Archive>(Archive&, QByteArray&, unsigned int);                \
  template void load<Archive>(Archive&, QString&, unsigned int);

MARQUELLE_QT_STRING_OUTPUT(boost::archive::xml_oarchive)
MARQUELLE_QT_STRING_OUTPUT(boost::archive::text_oarchive)
MARQUELLE_QT_STRING_INPUT(marquelle::core::archive::XmlInputArchive)
MARQUELLE_QT_STRING_INPUT(boost::archive::xml_iarchive)

#undef MARQUELLE_QT_STRING_OUTPUT
#undef MARQUELLE_QT_STRING_INPUT

}  // namespace boost::serialization
