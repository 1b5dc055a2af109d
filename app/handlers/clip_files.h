#pragma once

// What the clip-location dialogs share: the files a "delete existing images" or "delete all
// files" choice would remove from an images directory, their removal with its one report, and
// the guard that keeps a clip's own source images out of reach. Paths are 8-bit text in the file
// system's encoding (QFile::encodeName). GUI thread only (the report is a message box).

#include <string>
#include <vector>

#include <QString>

class QComboBox;
class QWidget;

namespace marquelle::app::framework {
class BaseNode;
}

namespace marquelle::app::handlers {

// The names, in the directory, of the images PREFIX<number>.TYPE with any number from 1 upwards
// (matchingImages), else of every entry that is not a directory (allFiles), else none. Nothing for
// a missing directory.
std::vector<std::string> findClipFilesToDelete(const QString& directory, const QString& prefix,
                                               const QString& type, bool matchingImages,
                                               bool allFiles);

// Removes every name from the directory, in order, going on past a name that cannot be removed;
// the names left are reported on the parent ("Sorry, but it was not possible to delete ...", with
// the first error, and every name left with its error in the details). Returns the number
// removed.
int removeClipFiles(QWidget* parent, const QString& directory,
                    const std::vector<std::string>& names);

// Whether the two directories are one (both exist and are the same entry, or the same normal
// path); an empty one is none.
bool isSameDirectory(const QString& a, const QString& b);

// The directory of the project above the node (Project::getDirectory); empty without one.
QString projectDirectoryOf(framework::BaseNode* node);

// The image types the program writes, without their dots, with the given one current when it is
// among them (compared exactly), else the first.
void fillImageTypes(QComboBox* box, const std::string& current);

// The directory chooser of the location dialogs: starts in the parent of the entered directory,
// else in the project's, else in the remembered one; a new name may be typed (it is not made).
// The chosen directory, or empty when none was chosen.
QString chooseClipDirectory(QWidget* parent, const QString& caption, const QString& entered,
                            const QString& projectDirectory, const QString& remembered);

std::string toFileText(const QString& text);
QString fromFileText(const std::string& text);

}  // namespace marquelle::app::handlers
