#include "app/models/commands/clipboard_records.h"

#include <QByteArray>
#include <QClipboard>
#include <QPointer>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>
#include <cmath>
#include <sstream>
#include <string>

#include "app/framework/node_clipboard.h"
#include "core/analyser/focal_length_model.h"
#include "core/analyser/geometry_archive.h"
#include "core/archive/xml_input_archive.h"
#include "core/exception/exception.h"
#include "core/render/input_clip_archive.h"

namespace marquelle::app::models::commands {
namespace {

// The list of rotations as the serialization library archives a std::vector ("count",
// "item_version", one "item" per rotation), read without letting a failed read leak. It is only
// ever read through GeometryCopy's pointer, and the library neither frees nor lists for
// delete_created_pointers an object whose read through a pointer fails: the object deletes
// itself before the failure goes on.
struct GeometryList {
  RotationList mRotations;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    const boost::serialization::collection_size_type count(mRotations.size());
    archive << boost::serialization::make_nvp("count", count);
    const boost::serialization::item_version_type itemVersion(
        boost::serialization::version<core::analyser::InterFrameRotation>::value);
    archive << boost::serialization::make_nvp("item_version", itemVersion);
    for (const core::analyser::InterFrameRotation& rotation : mRotations) {
      archive << boost::serialization::make_nvp("item", rotation);
    }
  }

  template <class Archive>
  void load(Archive& archive, unsigned int version) {
    try {
      core::exception::throwUnless(version == 0,
                                   "incorrect serialization class version GeometryList");
      // The reader checks the count against the text left.
      boost::serialization::collection_size_type count;
      archive >> boost::serialization::make_nvp("count", count);
      boost::serialization::item_version_type itemVersion;
      archive >> boost::serialization::make_nvp("item_version", itemVersion);
      for (std::size_t i = 0; i < count; ++i) {
        core::analyser::InterFrameRotation rotation;
        archive >> boost::serialization::make_nvp("item", rotation);
        mRotations.push_back(rotation);
      }
    } catch (...) {
      delete this;
      throw;
    }
  }

  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// The archived form of a rotation list: a flag kept for the form's sake (always false) and the
// list through a pointer, as the clipboard's readers have always read it.
struct GeometryCopy {
  bool mDummy = false;
  GeometryList* mGeometry = nullptr;

  template <class Archive>
  void serialize(Archive& archive, unsigned int version) {
    core::exception::throwUnless(version == 0,
                                 "incorrect serialization class version GeometryCopy");
    archive& boost::serialization::make_nvp("mDummy", mDummy);
    archive& boost::serialization::make_nvp("mGeometry", mGeometry);
  }
};

template <class Record>
QString writeRecord(const char* name, const Record& record) {
  std::ostringstream out;
  {
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp(name, record);
  }
  const std::string text = out.str();
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Reads the one record of the text; whatever the read allocated goes with a failed read.
template <class Record>
void readRecord(const QString& text, const char* name, Record& record) {
  core::exception::throwUnless(text.size() <= kMaxClipboardRecordSize, "clipboard text too large");
  const QByteArray bytes = text.toUtf8();
  std::istringstream in(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  core::archive::XmlInputArchive archive(in);
  try {
    archive >> boost::serialization::make_nvp(name, record);
    archive.readClosingTag();
  } catch (...) {
    archive.delete_created_pointers();
    throw;
  }
}

// The answers for the clipboard's present content, dropped when it changes.
struct RecordCache {
  QPointer<QClipboard> clipboard;
  bool frameGeometryRead = false;
  std::optional<FrameGeometry> frameGeometry;
  bool geometryRead = false;
  std::shared_ptr<const RotationList> geometry;
};

RecordCache& recordCache() {
  static RecordCache cache;
  return cache;
}

// The cache of the application's clipboard, emptied on every change of its content; null
// without clipboard.
RecordCache* currentCache() {
  QClipboard* clipboard = framework::nodeClipboard();
  if (clipboard == nullptr) return nullptr;
  RecordCache& cache = recordCache();
  if (cache.clipboard != clipboard) {
    cache = RecordCache();
    cache.clipboard = clipboard;
    const auto drop = [] {
      QPointer<QClipboard> kept = recordCache().clipboard;
      recordCache() = RecordCache();
      recordCache().clipboard = kept;
    };
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, drop);
    QObject::connect(clipboard, &QObject::destroyed, [] { recordCache() = RecordCache(); });
  }
  return &cache;
}

}  // namespace
}  // namespace marquelle::app::models::commands

BOOST_CLASS_VERSION(marquelle::app::models::commands::FrameGeometry, 0)
BOOST_CLASS_VERSION(marquelle::app::models::commands::GeometryCopy, 0)
BOOST_CLASS_VERSION(marquelle::app::models::commands::GeometryList, 0)

namespace marquelle::app::models::commands {

template <class Archive>
void FrameGeometry::serialize(Archive& archive, unsigned int version) {
  core::exception::throwUnless(version == 0, "incorrect serialization class version FrameGeometry");
  archive& boost::serialization::make_nvp("mFocalLength", mFocalLength);
  archive& boost::serialization::make_nvp("mRotation", mRotation);
}

QString writeFrameGeometry(const FrameGeometry& geometry) {
  return writeRecord("FrameGeometry", geometry);
}

namespace {

// A rotation written by this program has unit length to the last digits; one a little off
// (rounded by another program) is made unit again, anything else is no rotation.
void makeUnit(core::geometry::Quaternion& rotation, const char* refusal) {
  const double norm = rotation.norm();
  core::exception::throwUnless(
      std::isfinite(norm) && std::abs(norm - 1.0) <= kRotationNormTolerance, refusal);
  if (norm != 1.0) rotation = core::geometry::Quaternion(rotation.getS(), rotation.getV());
}

}  // namespace

FrameGeometry readFrameGeometry(const QString& text) {
  FrameGeometry geometry;
  readRecord(text, "FrameGeometry", geometry);
  core::exception::throwUnless(core::analyser::isValidFocalLength(geometry.mFocalLength),
                               "FrameGeometry, invalid mFocalLength in clipboard text");
  makeUnit(geometry.mRotation, "FrameGeometry, invalid mRotation in clipboard text");
  return geometry;
}

QString writeGeometryCopy(const RotationList& rotations) {
  GeometryList list{rotations};
  GeometryCopy copy;
  copy.mGeometry = &list;
  return writeRecord("GeometryCopy", copy);
}

std::unique_ptr<RotationList> readGeometryCopy(const QString& text) {
  GeometryCopy copy;
  readRecord(text, "GeometryCopy", copy);
  const std::unique_ptr<GeometryList> list(copy.mGeometry);
  if (!list) return nullptr;
  for (core::analyser::InterFrameRotation& rotation : list->mRotations) {
    core::exception::throwUnless(core::analyser::isValidFocalLength(rotation.mLens.mFocalLength),
                                 "GeometryCopy, invalid mFocalLength in clipboard text");
    makeUnit(rotation.mRotation, "GeometryCopy, invalid mRotation in clipboard text");
  }
  return std::make_unique<RotationList>(std::move(list->mRotations));
}

QString writeInputClip(const core::render::InputClip& clip) {
  return writeRecord("InputClip", clip);
}

bool hasClipboard() { return framework::nodeClipboard() != nullptr; }

QString clipboardText() {
  QClipboard* clipboard = framework::nodeClipboard();
  return clipboard != nullptr ? clipboard->text(QClipboard::Clipboard) : QString();
}

void setClipboardText(const QString& text) {
  if (QClipboard* clipboard = framework::nodeClipboard()) {
    clipboard->setText(text, QClipboard::Clipboard);
  }
}

std::optional<FrameGeometry> clipboardFrameGeometry() {
  RecordCache* cache = currentCache();
  if (cache == nullptr) return std::nullopt;
  if (!cache->frameGeometryRead) {
    try {
      cache->frameGeometry = readFrameGeometry(cache->clipboard->text(QClipboard::Clipboard));
    } catch (...) {
      cache->frameGeometry.reset();
    }
    cache->frameGeometryRead = true;
  }
  return cache->frameGeometry;
}

std::shared_ptr<const RotationList> clipboardGeometry() {
  RecordCache* cache = currentCache();
  if (cache == nullptr) return nullptr;
  if (!cache->geometryRead) {
    try {
      std::shared_ptr<const RotationList> list =
          readGeometryCopy(cache->clipboard->text(QClipboard::Clipboard));
      cache->geometry = list && !list->empty() ? list : nullptr;
    } catch (...) {
      cache->geometry.reset();
    }
    cache->geometryRead = true;
  }
  return cache->geometry;
}

}  // namespace marquelle::app::models::commands
