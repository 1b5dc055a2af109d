/*
 * Lists and deletes clip files, and gives the location dialogs their shared directory chooser,
 * image type list and text conversion. Listing and removal are separate steps, so a dialog can
 * show the names and ask in between. findClipFilesToDelete gives bare names and removeClipFiles
 * joins them to a directory again, so both need the same directory. Neither looks out for source
 * images: the caller asks isSameDirectory before it deletes. The functions keep no state of their
 * own between calls.
 */
#include "app/handlers/clip_files.h"

#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "app/models/nodes/project.h"
#include "app/models/output/output_clip_properties.h"
#include "app/ui/details_message_box.h"
#include "core/movie/file_type.h"
#include "core/utils/file_system.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"

namespace marquelle::app::handlers {

std::string toFileText(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString fromFileText(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

// Starts at the node itself and climbs, so a project passed in is its own answer and a null node
// gives an empty string.
QString projectDirectoryOf(framework::BaseNode* node) {
  for (; node; node = node->parent()) {
    if (auto* project = dynamic_cast<models::Project*>(node)) {
      return fromFileText(project->getDirectory());
    }
  }
  return QString();
}

void fillImageTypes(QComboBox* box, const std::string& current) {
  box->clear();
  for (const std::string& type : core::movie::getImageFileFilters()) {
    box->addItem(fromFileText(type));
  }
  // An empty combo box makes its first added item current, so a type that is not found (-1) leaves
  // the first one selected.
  const int at = box->findText(fromFileText(current), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) box->setCurrentIndex(at);
}

QString chooseClipDirectory(QWidget* parent, const QString& caption, const QString& entered,
                            const QString& projectDirectory, const QString& remembered) {
  // For an entered "/clips/shot/out" the chooser opens in "/clips/shot", where "out" and its
  // siblings can be picked.
  const QString start = !entered.isEmpty()           ? QFileInfo(entered).absolutePath()
                        : !projectDirectory.isEmpty() ? projectDirectory
                                                      : remembered;
  QFileDialog chooser(parent, caption, start);
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return QString();
  return chooser.selectedFiles().first();
}

std::vector<std::string> findClipFilesToDelete(const QString& directory, const QString& prefix,
                                               const QString& type, bool matchingImages,
                                               bool allFiles) {
  const std::string path = toFileText(directory);
  std::error_code error;
  // The error_code overload does not throw, so a path that can't be examined counts as no
  // directory and gives an empty list.
  if (path.empty() || !std::filesystem::is_directory(path, error)) return {};
  if (matchingImages) {
    // A scratch record builds the pattern from the prefix and type, through the same setters the
    // dialogs use to name the images.
    models::OutputClipProperties record;
    record.setPrefix(toFileText(prefix));
    record.setExtension(toFileText(type));
    // Without a width the pattern matches the numbers however many digits they have.
    const std::string pattern = core::utils::formatSequenceName(record.mImageFileSpec, 0);
    return core::utils::findFiles(path, pattern, 1, -1);
  }
  if (allFiles) return core::utils::listDirectory(path);
  return {};
}

int removeClipFiles(QWidget* parent, const QString& directory,
                    const std::vector<std::string>& names) {
  const std::filesystem::path path(toFileText(directory));
  int removed = 0;
  QString firstFailure;
  QStringList left;
  for (const std::string& name : names) {
    std::error_code error;
    std::filesystem::remove(path / name, error);
    // remove() sets no error for a name that is already gone, so such a name counts as removed.
    if (!error) {
      ++removed;
      continue;
    }
    const QString reason = QString::fromLocal8Bit(error.message().c_str());
    if (firstFailure.isEmpty()) firstFailure = reason;
    left << QString("%1: %2").arg(fromFileText(name), reason);
  }
  if (!left.isEmpty()) {
    const QString text =
        removed == 0
            ? QObject::tr("Sorry, but it was not possible to delete the image files.")
            : QObject::tr("Sorry, but it was not possible to delete %1 of the image files.")
                  .arg(left.size());
    ui::showDetailsMessageBox(
        parent, QObject::tr("Marquelle"), text,
        QObject::tr("\nThe first error encountered was \"%1\"").arg(firstFailure),
        left.join('\n'), QMessageBox::Ok, QMessageBox::Ok);
  }
  return removed;
}

bool isSameDirectory(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  const std::filesystem::path first(toFileText(a));
  const std::filesystem::path second(toFileText(b));
  std::error_code error;
  // The file system's own comparison also matches two spellings of one directory, such as a
  // symbolic link and its target. It needs both to exist; otherwise, or if it fails, the paths are
  // compared as text, where "/a/b/../c" equals "/a/c".
  if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error)) {
    const bool same = std::filesystem::equivalent(first, second, error);
    if (!error) return same;
  }
  return std::filesystem::absolute(first, error).lexically_normal() ==
         std::filesystem::absolute(second, error).lexically_normal();
}

}  // namespace marquelle::app::handlers
