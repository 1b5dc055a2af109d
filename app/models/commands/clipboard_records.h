#pragma once

// The clipboard texts of camera data: a frame's geometry ("FrameGeometry": the focal length and
// rotation of a virtual camera at one frame), a list of inter-frame rotations ("GeometryCopy")
// and a render input clip ("InputClip", for other programs: this one never reads it back).
// Each is an XML archive in the envelope of the project file, one record under one top-level
// element, written whole (it ends with the archive's closing root tag).
//
// The clipboard is outside input: any program may have put anything there. Texts are read only
// through the program's one archive reader (core::archive::XmlInputArchive), which bounds what the
// text asks for; inside the record every element name must match, a record of a class version
// newer than 0 is refused, and texts above kMaxClipboardRecordSize are not read at all. Nothing a
// read allocates outlives a failed read.
//
// The paste commands ask whether the clipboard holds a record whenever their actions are
// enabled; the clipboard is parsed once per change of its content and the answer kept.
// GUI thread only (the clipboard is the application's).

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/analyser/inter_frame_rotation.h"
#include "core/geometry/quaternion.h"

namespace marquelle::core::render {
class InputClip;
}

namespace marquelle::app::models::commands {

// The focal length and rotation of a camera at one frame.
struct FrameGeometry {
  double mFocalLength = 0.0;
  core::geometry::Quaternion mRotation;

  // Instantiated in clipboard_records.cpp only.
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);
};

using RotationList = std::vector<core::analyser::InterFrameRotation>;

// The largest clipboard text that is read at all.
constexpr int kMaxClipboardRecordSize = 64 * 1024 * 1024;
// How far from 1 the length of a frame geometry's rotation may be; within it the rotation is
// renormalised.
constexpr double kRotationNormTolerance = 1e-6;

QString writeFrameGeometry(const FrameGeometry& geometry);
// Throws the archive's exceptions (boost::archive::archive_exception, among them
// core::archive::ArchiveError) or core::exception::Exception for text that is no frame-geometry
// record, and core::exception::Exception "clipboard text too large" above the size limit. A
// focal length that is not finite and above 0, or a rotation whose length is not within
// kRotationNormTolerance of 1, is refused ("FrameGeometry, invalid mFocalLength in clipboard
// text", "… mRotation …"); the rotation read has unit length.
FrameGeometry readFrameGeometry(const QString& text);

QString writeGeometryCopy(const RotationList& rotations);
// The list, or null when the record holds a null list; throws as readFrameGeometry, the focal
// length of a rotation's lens and its rotation checked as a frame geometry's ("GeometryCopy, …").
std::unique_ptr<RotationList> readGeometryCopy(const QString& text);

// The clip in its archived form (core/render/input_clip_archive.h).
QString writeInputClip(const core::render::InputClip& clip);

// The clipboard's text now, empty without clipboard.
QString clipboardText();
// Puts the text on the clipboard (Clipboard mode); nothing without clipboard.
void setClipboardText(const QString& text);
// Whether the application has a clipboard.
bool hasClipboard();

// What the clipboard holds now, read once per change of its content: the frame geometry, or
// none for any other text; the rotation list, or null for any other text, a null list or an
// empty one.
std::optional<FrameGeometry> clipboardFrameGeometry();
std::shared_ptr<const RotationList> clipboardGeometry();

}  // namespace marquelle::app::models::commands
