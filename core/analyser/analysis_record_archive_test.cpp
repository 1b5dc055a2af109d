/*
 * Writes the analyser's records as XML text, reads them back and compares, and checks which
 * changed texts are refused. Three helpers share the element name Record: write makes the text,
 * read parses it, and readFailure yields the message of a failed read. Most refusal tests start
 * from freshly written text, change one spot of it and compare the message, so they depend on the
 * exact spelling of tags, attributes and numbers. Two records are instead spelled out by hand
 * after kHeader: a rolling shutter slice in its version 1 form and a model without slices.
 */
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/analyser/focal_length_model.h"
#include "core/analyser/geometry_archive.h"
#include "core/analyser/inter_frame_rotation.h"
#include "core/analyser/rolling_shutter_rotation.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/geometry/rectangle.h"
#include "testing/geometry_expectations.h"
#include "testing/xml_archive.h"

namespace marquelle::core::analyser {
namespace {

using geometry::Point3;
using geometry::Quaternion;

// The edits below match this text literally: a double of 1 has to appear as
// 1.00000000000000000e+00, and a class's attributes in the order class_id, tracking_level,
// version. A change of number format or attribute order breaks the replacements before any reading
// is tested.
template <typename T>
std::string write(const T& value) {
  return testing::writeXml("Record", value);
}

// Read as project files are read.
template <typename T>
T read(const std::string& text) {
  return testing::readXml<T, archive::XmlInputArchive>("Record", text);
}

// The text with the first occurrence of `from` replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match changes, which decides whose version an edit hits. The pattern
  // version="1" passes over the XML declaration's version="1.0" and the archive's version="18",
  // because the closing quote has to follow the 1, and so lands on the outermost record.
  const std::size_t at = text.find(from);
  // An absent pattern fails the test but still returns the text unchanged: std::string::replace
  // would throw std::out_of_range at npos.
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Tests that know the refusal compare the whole message; those that accept any refusal only rule
// out the text "nothing thrown".
template <typename T>
std::string readFailure(const std::string& text) {
  return testing::readXmlFailure<T, archive::XmlInputArchive>("Record", text);
}

// Leaves the boost_serialization element open, so each text built on it has to end with the
// closing tag.
const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!DOCTYPE boost_serialization>\n"
    "<boost_serialization signature=\"serialization::archive\" version=\"18\">\n";

TEST(AnalysisRecordArchive, InterFrameRotationRoundTripIsExact) {
  // Several values need more than the six digits a stream prints by default: 1.0000001 would come
  // back as 1 and the exact comparison of the lens would fail.
  const InterFrameRotation source(17, 23, Quaternion(Point3<double>(0.3, -1, 0.2), 0.0123),
                                  7.123456789012345, 1.0000001, 0.031415926535897934);
  const std::string text = write(source);
  // These names are the stored form, so renaming a member's element shows up here. Patterns such
  // as "<mRotation" stop before the bracket because attributes follow the name of a class element.
  for (const char* element : {"<mFrameNumber1>17</mFrameNumber1>", "<mFrameNumber2>23<",
                              "<mRotation", "<mS>", "<mV", "<Point2", "<mX>", "<mZ>", "<mLens",
                              "<mFocalLength>", "<mZoom>", "<mFit>"}) {
    EXPECT_NE(std::string::npos, text.find(element)) << element << "\n" << text;
  }
  const InterFrameRotation back = read<InterFrameRotation>(text);
  EXPECT_EQ(17, back.mFrameNumber1);
  EXPECT_EQ(23, back.mFrameNumber2);
  testing::expectComponents(source.mRotation.getS(), source.mRotation.getV().mX,
                            source.mRotation.getV().mY, source.mRotation.getV().mZ,
                            back.mRotation, 2e-16);
  EXPECT_EQ(source.mLens, back.mLens);
  EXPECT_EQ(source.mFit, back.mFit);
  EXPECT_EQ(toString(source), toString(back));
}

// Renormalising on reading moves the last bit of many stored rotations, and a reopened project
// would then save differently.
TEST(AnalysisRecordArchive, QuaternionsReadBackWithTheirStoredComponents) {
  // A changed last bit shows for some values only, hence 200 rotations, with angles from 0.01 to
  // 0.209. The constant 0.5 keeps the axis from ever being zero.
  for (int i = 0; i < 200; ++i) {
    const Quaternion q(Point3<double>(std::sin(i), std::cos(3.0 * i), 0.5), 0.001 * i + 0.01);
    const std::string text = write(q);
    const Quaternion back = read<Quaternion>(text);
    ASSERT_EQ(q.getS(), back.getS()) << i;
    ASSERT_EQ(q.getV(), back.getV()) << i;
    ASSERT_EQ(text, write(back)) << i;
  }
  // The default quaternion has a scalar part of 1 and no vector part. With 0.5 in its place the
  // length is 0.5, and normalising would turn it back into 1, so reading 0.5 shows that the
  // components are taken as stored.
  const std::string half = replaced(write(Quaternion()), "<mS>1.00000000000000000e+00</mS>",
                                    "<mS>5.00000000000000000e-01</mS>");
  EXPECT_EQ(0.5, read<Quaternion>(half).getS());
}

TEST(AnalysisRecordArchive, ClipboardReaderReadsTheSameForm) {
  // Pasted copies are read through the library's own XML archive.
  const InterFrameRotation source(3, 5, Quaternion(Point3<double>(1, 0, 0), 0.25), 2.5, 1.25, 0.5);
  const InterFrameRotation back = testing::readXml<InterFrameRotation>("Record", write(source));
  EXPECT_EQ(toString(source), toString(back));
  EXPECT_EQ(source.mLens, back.mLens);
}

TEST(AnalysisRecordArchive, VersionChecks) {
  const std::string lens = write(Lens(3.0, 1.5));
  // Version 1 is the accepted one, and both neighbours, 0 and 2, have to be refused with the same
  // message.
  EXPECT_EQ("incorrect serialization class version Lens",
            readFailure<Lens>(replaced(lens, "version=\"1\"", "version=\"0\"")));
  // A newer class version than the program's reaches the program's own check.
  EXPECT_EQ("incorrect serialization class version Lens",
            readFailure<Lens>(replaced(lens, "version=\"1\"", "version=\"2\"")));

  const std::string rotation = write(InterFrameRotation(1, 2));
  EXPECT_EQ("incorrect serialization class version InterFrameRotation",
            readFailure<InterFrameRotation>(replaced(rotation, "version=\"1\"", "version=\"0\"")));
  // A nested class needs a longer pattern, since version="1" alone would hit the outer record.
  // Class ids count up in the order in which classes first appear: the record is 0 and mRotation
  // 1. A member of another class stored ahead of mRotation would shift that number and break the
  // match.
  EXPECT_EQ("incorrect serialization class version Quaternion",
            readFailure<InterFrameRotation>(
                replaced(rotation, "<mRotation class_id=\"1\" tracking_level=\"0\" version=\"1\"",
                         "<mRotation class_id=\"1\" tracking_level=\"0\" version=\"0\"")));

  const std::string model = write(FocalLengthModel());
  EXPECT_EQ("incorrect serialization class version FocalLengthModel",
            readFailure<FocalLengthModel>(replaced(model, "version=\"1\"", "version=\"0\"")));
  EXPECT_EQ("incorrect serialization class version FocalLengthModel Configuration",
            readFailure<FocalLengthModel>(replaced(
                model, "<mConfiguration class_id=\"1\" tracking_level=\"0\" version=\"1\"",
                "<mConfiguration class_id=\"1\" tracking_level=\"0\" version=\"0\"")));

  const std::string shutter = write(RollingShutterRotation(1.0, 2));
  EXPECT_EQ("incorrect serialization class version rolling shutter rotation",
            readFailure<RollingShutterRotation>(
                replaced(shutter, "version=\"1\"", "version=\"0\"")));
  // The record itself has version 1, so the first version="2" after a tracking level belongs to
  // the first slice. Slices of version 0 are refused, while those of version 1 are still read, as
  // a later test shows.
  EXPECT_EQ("incorrect serialization class version rolling shutter rotation slice",
            readFailure<RollingShutterRotation>(
                replaced(shutter, "tracking_level=\"0\" version=\"2\"",
                         "tracking_level=\"0\" version=\"0\"")));
}

TEST(AnalysisRecordArchive, IntegerRectangleRoundTrip) {
  // Four different values, one of them negative, so that swapped fields or a lost sign cannot go
  // unnoticed.
  const geometry::Rectangle<int> source(-3, 4, 50, 60);
  const std::string text = write(source);
  const std::size_t x = text.find("<mX>-3</mX>");
  const std::size_t y = text.find("<mY>4</mY>");
  const std::size_t width = text.find("<mWidth>50</mWidth>");
  const std::size_t height = text.find("<mHeight>60</mHeight>");
  ASSERT_NE(std::string::npos, x) << text;
  // The order of the elements is part of the form, because a Boost XML archive is read in sequence
  // and not looked up by name.
  EXPECT_LT(x, y);
  EXPECT_LT(y, width);
  EXPECT_LT(width, height);
  EXPECT_EQ(source, read<geometry::Rectangle<int>>(text));
  EXPECT_EQ(source, testing::readXml<geometry::Rectangle<int>>("Record", text));
  EXPECT_EQ(
      "incorrect serialization class version Rectangle",
      readFailure<geometry::Rectangle<int>>(replaced(text, "version=\"1\"", "version=\"2\"")));
}

TEST(AnalysisRecordArchive, RollingShutterRotationRoundTrip) {
  RollingShutterRotation source(16.0 / 9.0, 5, 0.8,
                                InterFrameRotation(1, 2, Quaternion(Point3<double>(0, 1, 0.1), 0.02),
                                                   4.5, 1.0, 0.0));
  const RollingShutterRotation back = read<RollingShutterRotation>(write(source));
  // Stops the test on a wrong count, as the loop below asks for slices 0 to 4.
  ASSERT_EQ(5, back.getSliceCount());
  EXPECT_EQ(source.getReferenceRow(), back.getReferenceRow());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(source.getSlice(i).mFrameY, back.getSlice(i).mFrameY);
    // The 4.5 comes from the lens of the rotation given to the constructor and is stored with each
    // slice.
    EXPECT_EQ(4.5, back.getSlice(i).mFocalLength);
    // Reading renormalises the quaternion, which may move its last bit.
    testing::expectSameRotation(source.getSliceRotation(i), back.getSliceRotation(i), 2e-16);
  }
}

TEST(AnalysisRecordArchive, RollingShutterSliceOfVersionOneHoldsCoefficients) {
  // Builds an archive with one slice whose rotation is stored as an axis, mTheta and mLogLambda
  // instead of a quaternion and a focal length. Reading has to convert: the focal length is the
  // exponential of mLogLambda, and the angle follows from mTheta, the axis and that focal length.
  const auto file = [](double logLambda, const char* axis) {
    return std::string(kHeader) +
           "<Record class_id=\"0\" tracking_level=\"0\" version=\"1\">\n"
           "<mSlices class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
           "<count>1</count><item_version>1</item_version>\n"
           "<item class_id=\"2\" tracking_level=\"0\" version=\"1\">\n"
           "<mFrameY>-0.5</mFrameY>\n"
           "<mRotation class_id=\"3\" tracking_level=\"0\" version=\"1\">\n"
           "<mAxis class_id=\"4\" tracking_level=\"0\" version=\"1\">\n"
           "<Point2 class_id=\"5\" tracking_level=\"0\" version=\"1\">" +
           axis +
           "</mAxis>\n"
           "<mTheta>0.3</mTheta><mLogLambda>" +
           std::to_string(logLambda) +
           "</mLogLambda>\n"
           "</mRotation>\n"
           "</item>\n"
           "</mSlices>\n"
           "<mY0>0.5</mY0>\n"
           "</Record>\n"
           "</boost_serialization>\n";
  };
  // The closing Point2 tag is part of these strings because mZ stands after that element, outside
  // it.
  const char* const yAxis = "<mX>0</mX><mY>1</mY></Point2><mZ>0</mZ>";
  const char* const zAxis = "<mX>0</mX><mY>0</mY></Point2><mZ>1</mZ>";

  // With lambda 1 the angle is theta itself.
  RollingShutterRotation model = read<RollingShutterRotation>(file(0.0, yAxis));
  ASSERT_EQ(1, model.getSliceCount());
  EXPECT_EQ(-0.5, model.getSlice(0).mFrameY);
  EXPECT_EQ(0.5, model.getReferenceRow());
  EXPECT_EQ(1.0, model.getSlice(0).mFocalLength);
  testing::expectSameRotation(Quaternion(Point3<double>(0, 1, 0), 0.3), model.getSliceRotation(0),
                              1e-15);

  // A pan's angle is theta over the focal length; a roll's is theta whatever the focal length.
  model = read<RollingShutterRotation>(file(std::log(3.0), yAxis));
  // std::to_string keeps six decimals, so log 3 is stored as 1.098612 and comes back as about
  // 2.9999991. The pan's angle, 0.3 over that, misses 0.1 by about 3e-8, hence the wider
  // tolerances here. The roll below does not depend on the focal length and keeps 1e-15.
  EXPECT_NEAR(3.0, model.getSlice(0).mFocalLength, 1e-5);
  testing::expectSameRotation(Quaternion(Point3<double>(0, 1, 0), 0.1), model.getSliceRotation(0),
                              1e-6);
  model = read<RollingShutterRotation>(file(std::log(3.0), zAxis));
  testing::expectSameRotation(Quaternion(Point3<double>(0, 0, 1), 0.3), model.getSliceRotation(0),
                              1e-15);
}

TEST(AnalysisRecordArchive, FocalLengthModelRoundTrip) {
  FocalLengthModel source(
      {InterFrameRotation(4, 5, Quaternion(Point3<double>(0, 1, 0), 0.1), 6.0, 1.5, 0.0),
       InterFrameRotation(5, 7, Quaternion(Point3<double>(1, 0, 0), 0.1), 12.0, 2.0, 0.0)},
      false);
  // No constructor argument carries this limit, so finding 33 after reading shows that the
  // configuration is stored with the model.
  source.getConfiguration().mFocalLengthUpperLimit = 33.0;
  const FocalLengthModel back = read<FocalLengthModel>(write(source));
  EXPECT_TRUE(back.isValid());
  EXPECT_FALSE(back.isFixedFocalLength());
  EXPECT_EQ(33.0, back.getConfiguration().mFocalLengthUpperLimit);
  EXPECT_EQ(source.getMeanFocalLength(), back.getMeanFocalLength());
  EXPECT_EQ(source.getVariableFocalLengths(), back.getVariableFocalLengths());
  EXPECT_EQ(source.getFrameNumbers(), back.getFrameNumbers());
  // Frame 7 is the end of the second rotation, so this asks for a length by frame number, beyond
  // comparing the stored lists.
  EXPECT_EQ(source.getFocalLength(7), back.getFocalLength(7));
}

// A stored focal length of 0 or below would divide every rotation it re-expresses by nothing.
TEST(AnalysisRecordArchive, AFocalLengthModelOfNoCameraIsRefused) {
  FocalLengthModel source(
      {InterFrameRotation(4, 5, Quaternion(Point3<double>(0, 1, 0), 0.1), 6.0, 1.5, 0.0),
       InterFrameRotation(5, 7, Quaternion(Point3<double>(1, 0, 0), 0.1), 12.0, 2.0, 0.0)},
      false);
  const std::string text = write(source);
  // Replaces what stands between the named tag and the next "<". The 2 added to the name's length
  // covers the angle brackets: for mMeanFocalLength, 16 letters, the value starts 18 characters
  // after the tag does. The tag has to be present and without attributes.
  const auto withFirst = [&text](const std::string& name, const std::string& value) {
    std::string changed = text;
    const std::size_t at = changed.find("<" + name + ">") + name.size() + 2;
    changed.replace(at, changed.find('<', at) - at, value);
    return changed;
  };
  // 1e-999 is positive as written but lies below the smallest double, about 4.9e-324, so a check
  // of the sign in the text would not be enough.
  for (const char* bad : {"0", "-3", "1e-999"}) {
    EXPECT_EQ("FocalLengthModel, invalid mMeanFocalLength in archive",
              readFailure<FocalLengthModel>(withFirst("mMeanFocalLength", bad)));
    // The variable lengths' first item.
    std::string item = text;
    // The list's own tag carries attributes, so its pattern has no closing bracket. Its items are
    // plain numbers with the bare tag "<item>", whose six characters are skipped to reach the
    // value.
    const std::size_t list = item.find("<mVariableFocalLengths");
    const std::size_t at = item.find("<item>", list) + 6;
    item.replace(at, item.find('<', at) - at, bad);
    EXPECT_EQ("FocalLengthModel, invalid mVariableFocalLengths in archive",
              readFailure<FocalLengthModel>(item));
  }
}

TEST(AnalysisRecordArchive, HostileRecordsFailOrStaySafe) {
  const std::string rotation = write(InterFrameRotation(1, 2));
  // Cut short, or an element renamed: the archive library refuses.
  EXPECT_NE("nothing thrown", readFailure<InterFrameRotation>(rotation.substr(0, rotation.size() / 2)));
  // Both tags are renamed, so the XML stays well formed and only the unexpected name can cause the
  // refusal.
  EXPECT_NE("nothing thrown",
            readFailure<InterFrameRotation>(replaced(replaced(rotation, "<mFit>", "<mFat>"),
                                                     "</mFit>", "</mFat>")));
  // An all-zero quaternion is read as zeros, not as not-a-number components.
  std::string zero = replaced(rotation, "<mS>1.00000000000000000e+00</mS>", "<mS>0</mS>");
  const InterFrameRotation back = read<InterFrameRotation>(zero);
  EXPECT_EQ(0.0, back.mRotation.getS());

  // A model without slices turns nothing.
  std::string empty = std::string(kHeader) +
                      "<Record class_id=\"0\" tracking_level=\"0\" version=\"1\">\n"
                      "<mSlices class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
                      "<count>0</count><item_version>2</item_version>\n"
                      "</mSlices><mY0>0.5</mY0></Record></boost_serialization>\n";
  // With a count of 0 no item follows. The point has to come back exactly, at a tolerance of 0,
  // and even index 0 is out of range.
  const RollingShutterRotation none = read<RollingShutterRotation>(empty);
  EXPECT_EQ(0, none.getSliceCount());
  const Point3<double> p(0.1, 0.2, 3);
  testing::expectNear(p, none.correctPoint(p), 0.0);
  EXPECT_THROW(none.getSliceRotation(0), exception::Exception);
}

}  // namespace
}  // namespace marquelle::core::analyser
