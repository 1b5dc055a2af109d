#pragma once

// How Qt byte arrays and strings are archived in project files, node copies and the clipboard.
//
// A QByteArray is an object of class version 0 holding "size" (int) and, when the size is not 0,
// "bytes" (the bytes in the archive's binary encoding: Base64 in XML and text archives). A QString
// is its UTF-8 bytes as one QByteArray object under "qstring"; reading cuts the text at its first
// NUL character.
//
// Reading refuses a byte count that the rest of the text could not hold before it allocates.
//
// The functions are defined, and instantiated, in qstring_serialization.cpp for the archives the
// program uses: boost::archive::xml_oarchive and text_oarchive for writing, and the program's one
// reader, core::archive::XmlInputArchive, for reading. The library's own readers do not bound
// what the text asks for: boost::archive::xml_iarchive is instantiated only because a
// translation unit that includes its header instantiates every exported class for it, and its
// loads throw core::exception::Exception. Another archive kind links only once it is added there.

#include <QByteArray>
#include <QString>

#include <boost/serialization/split_free.hpp>

namespace boost::serialization {

template <class Archive>
void save(Archive& archive, const QByteArray& bytes, unsigned int version);
template <class Archive>
void load(Archive& archive, QByteArray& bytes, unsigned int version);

template <class Archive>
void save(Archive& archive, const QString& text, unsigned int version);
template <class Archive>
void load(Archive& archive, QString& text, unsigned int version);

}  // namespace boost::serialization

BOOST_SERIALIZATION_SPLIT_FREE(QByteArray)
BOOST_SERIALIZATION_SPLIT_FREE(QString)
