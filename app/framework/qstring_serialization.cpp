#include "app/framework/qstring_serialization.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/iterators/dataflow_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/nvp.hpp>

#include "core/archive/xml_input_archive.h"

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

template <class Archive>
void load(Archive& archive, QByteArray& bytes, unsigned int) {
  int size = 0;
  archive >> make_nvp("size", size);
  // A hostile or damaged file: a negative count would leave no room for what load_binary writes.
  if (size < 0) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                            "negative byte array size");
  }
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

template <class Archive>
void save(Archive& archive, const QString& text, unsigned int) {
  const QByteArray utf8 = text.toUtf8();
  archive << make_nvp("qstring", utf8);
}

template <class Archive>
void load(Archive& archive, QString& text, unsigned int) {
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
MARQUELLE_QT_STRING_INPUT(boost::archive::xml_iarchive)
MARQUELLE_QT_STRING_INPUT(boost::archive::text_iarchive)
MARQUELLE_QT_STRING_INPUT(marquelle::core::archive::XmlInputArchive)

#undef MARQUELLE_QT_STRING_OUTPUT
#undef MARQUELLE_QT_STRING_INPUT

}  // namespace boost::serialization
