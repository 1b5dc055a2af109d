/*
 * Strings and byte arrays are written into archive text and read back through XmlInputArchive, and
 * the tests compare either the text or the value that comes back. Damaged input is built by hand
 * around the inside of one qstring element, so that it differs from a readable archive only there.
 * A failed read is judged twice, by the message it gives and by what it leaves in the object read
 * into.
 */
#include "app/framework/qstring_serialization.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include "core/archive/xml_input_archive.h"
#include "testing/random.h"
#include "testing/xml_archive.h"

namespace {

using marquelle::core::archive::XmlInputArchive;

// Two string members: only the first of each type carries the class attributes.
struct S {
  // Four bytes, "c2hvdA==" in Base64, so a bytes element is written; mOther stays null and gives
  // size 0 with none.
  QString mName = "shot";
  QString mOther;

  template <class Archive>
  void serialize(Archive& archive, unsigned int) {
    archive& BOOST_SERIALIZATION_NVP(mName);
    archive& BOOST_SERIALIZATION_NVP(mOther);
  }
};

// One archived string, to read into.
struct Holder {
  QString mText;

  template <class Archive>
  void serialize(Archive& archive, unsigned int) {
    archive& BOOST_SERIALIZATION_NVP(mText);
  }
};

// The archive text after its header (the line that opens the root element).
std::string body(const std::string& text) {
  // The search starts at the root tag because the lines before it end in a newline too. With no
  // root element both searches give npos, npos + 1 is 0, and the whole text comes back.
  const std::string root = "<boost_serialization";
  const auto start = text.find('\n', text.find(root));
  return text.substr(start + 1);
}

TEST(QStringSerialization, XmlFormOfTwoMembers) {
  // Class ids count the types in the order they are first met: S is 0, QString 1, QByteArray 2.
  const std::string expected =
      "<S class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
      "\t<mName class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
      "\t\t<qstring class_id=\"2\" tracking_level=\"0\" version=\"0\">\n"
      "\t\t\t<size>4</size>\n"
      "\t\t\t<bytes>\n"
      "c2hvdA==\n"
      "\t\t\t</bytes>\n"
      "\t\t</qstring>\n"
      "\t</mName>\n"
      "\t<mOther>\n"
      "\t\t<qstring>\n"
      "\t\t\t<size>0</size>\n"
      "\t\t</qstring>\n"
      "\t</mOther>\n"
      "</S>\n";
  const std::string text = body(marquelle::testing::writeXml("S", S{}));
  // Cut after the five characters of the closing S tag and its newline, so the end of the root
  // element plays no part.
  EXPECT_EQ(expected, text.substr(0, text.find("</S>\n") + 5));
}

QString longText() {
  QString text;
  // Each character is one UTF-16 unit, so a random index cannot pick half of a surrogate pair. In
  // UTF-8 they take one byte (a), two (É) or three (€), so sizes and character counts differ.
  const QString alphabet = QString::fromUtf8("abcdefghijklmnopqrstuvwxyz ÉéèßΩ€");
  for (int i = 0; i < 100000; ++i) {
    text += alphabet[marquelle::testing::uniformInt(0, static_cast<int>(alphabet.size()) - 1)];
  }
  return text;
}

QString roundTrip(const QString& value) {
  return marquelle::testing::readXml<Holder, XmlInputArchive>(
             "Holder", marquelle::testing::writeXml("Holder", Holder{value}))
      .mText;
}

TEST(QStringSerialization, RoundTrips) {
  // Built from an array and a length, since a QString made from a literal would end at the NUL.
  const QChar withNul[] = {QChar('a'), QChar('b'), QChar(0), QChar('c'), QChar('d')};
  const QString big = longText();
  struct Case {
    const char* what;
    QString written;
    QString read;
  } cases[] = {
      {"empty", QString(""), QString("")},
      {"null reads empty", QString(), QString("")},
      {"outside ASCII", QString::fromUtf8("Été"), QString::fromUtf8("Été")},
      {"100 000 characters", big, big},
      {"cut at NUL", QString(withNul, 5), QString("ab")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString read = roundTrip(c.written);
    EXPECT_EQ(c.read, read);
    // QString's comparison takes null and empty as equal, so the null case needs this check of its
    // own.
    EXPECT_FALSE(read.isNull());
  }
}

TEST(QStringSerialization, EmptyStringHasNoBytesElement) {
  const std::string text = marquelle::testing::writeXml("Holder", Holder{QString()});
  EXPECT_NE(std::string::npos, text.find("<size>0</size>"));
  EXPECT_EQ(std::string::npos, text.find("bytes"));
}

TEST(QStringSerialization, UnicodeIsWrittenAsUtf8) {
  // "Été" in UTF-8 is C3 89 74 C3 A9: five bytes, Base64 "w4l0w6k=".
  const std::string text = marquelle::testing::writeXml("Holder", Holder{QString::fromUtf8("Été")});
  // The size counts bytes: 5 for 3 characters.
  EXPECT_NE(std::string::npos, text.find("<size>5</size>"));
  EXPECT_NE(std::string::npos, text.find("w4l0w6k="));
}

TEST(QStringSerialization, ByteArrayKeepsEveryByte) {
  QByteArray bytes;
  // 300 bytes give each value from 0 to 255 at least once and 0 to 43 twice, so this also shows
  // that a NUL does not cut a byte array as it does a string.
  for (int i = 0; i < 300; ++i) bytes.append(static_cast<char>(i % 256));
  EXPECT_EQ(bytes, (marquelle::testing::readXml<QByteArray, XmlInputArchive>(
                       "bytes", marquelle::testing::writeXml("bytes", bytes))));
}

TEST(QStringSerialization, TextArchiveHoldsTheSizeThenTheBytes) {
  std::ostringstream out;
  {
    boost::archive::text_oarchive archive(out);
    archive << QByteArray("abc");
  }
  // "abc" in Base64 is "YWJj".
  EXPECT_TRUE(std::regex_search(out.str(), std::regex(" 3\\s+YWJj\\s*$"))) << out.str();
}

// A Holder archive whose qstring element holds the given size and bytes elements.
std::string holderWith(const std::string& inside) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
         "<!DOCTYPE boost_serialization>\n"
         "<boost_serialization signature=\"serialization::archive\" version=\"18\">\n"
         "<Holder class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
         "<mText class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
         "<qstring class_id=\"2\" tracking_level=\"0\" version=\"0\">\n" +
         inside +
         "</qstring>\n"
         "</mText>\n"
         "</Holder>\n"
         "</boost_serialization>\n";
}

TEST(QStringSerialization, DamagedInputGivesTheArchiveError) {
  // A size the text cannot hold is refused before the array is sized: 2 000 000 000 bytes would
  // take 2 GB, from under 2 kB of text.
  const std::string padding(1900, ' ');
  // Sizes fail at different points. With 4 declared, c2g= holds only two bytes: the size passes
  // the bound and the Base64 decoding fails. With 400 the rest of the text is too short, so the
  // size itself is refused.
  struct Case {
    const char* what;
    std::string inside;
    const char* contains;
  } cases[] = {
      {"negative size", "<size>-4</size>\n<bytes>\nc2hvdA==\n</bytes>\n",
       "negative byte array size"},
      {"negative size without bytes", "<size>-2147483648</size>\n", "negative byte array size"},
      {"size beyond the data", "<size>4</size>\n<bytes>\nc2g=\n</bytes>\n", "base64"},
      {"size beyond the text", "<size>400</size>\n<bytes>\nc2hvdA==\n</bytes>\n",
       "byte array size 400 larger than"},
      {"size of 2 GB in 2 kB", "<size>2000000000</size>\n<bytes>\nc2hvdA==\n</bytes>\n" + padding,
       "byte array size 2000000000 larger than"},
      {"size of 2 GB under another name", "<n>2000000000</size>\n<bytes>\nc2hvdA==\n</bytes>\n",
       "byte array size 2000000000 larger than"},
      {"no bytes element", "<size>4</size>\n", "input stream error"},
      {"bad Base64", "<size>4</size>\n<bytes>\n*#!?%&amp;\n</bytes>\n", "base64"},
      {"size not a number", "<size>four</size>\n<bytes>\nc2hvdA==\n</bytes>\n",
       "input stream error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string failure =
        marquelle::testing::readXmlFailure<Holder, XmlInputArchive>("Holder", holderWith(c.inside));
    // rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(0u, failure.rfind("archive: ", 0)) << failure;
    EXPECT_NE(std::string::npos, failure.find(c.contains)) << failure;
    // The string read into keeps its value.
    Holder holder{QString("before")};
    // A second read, straight through the archive, because the helper above keeps its Holder to
    // itself.
    std::istringstream in(holderWith(c.inside));
    XmlInputArchive archive(in);
    EXPECT_THROW(archive >> boost::serialization::make_nvp("Holder", holder),
                 boost::archive::archive_exception);
    EXPECT_EQ(QString("before"), holder.mText);
  }
}

TEST(QStringSerialization, WellFormedReferenceReads) {
  // The damaged cases above differ from this one only in the qstring element.
  const std::string text = holderWith("<size>4</size>\n<bytes>\nc2hvdA==\n</bytes>\n");
  // Shows that the text around the element is readable; without it a mistake there could make the
  // damaged cases pass for the wrong reason.
  EXPECT_EQ(QString("shot"), (marquelle::testing::readXml<Holder, XmlInputArchive>("Holder", text).mText));
}

TEST(QStringSerialization, FailedStreamWhileWritingIsAnArchiveError) {
  std::ostringstream out;
  boost::archive::xml_oarchive archive(out);
  // Set after the archive exists: its constructor writes the header, and a stream already bad
  // would make it throw outside the EXPECT_THROW.
  out.setstate(std::ios::badbit);
  const Holder holder{QString("shot")};
  EXPECT_THROW(archive << boost::serialization::make_nvp("Holder", holder),
               boost::archive::archive_exception);
}

}  // namespace
