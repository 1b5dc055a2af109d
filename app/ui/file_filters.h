#pragma once

// The name filters of the file dialogs, built from the readable movie and image file types of
// core/movie, and the functions that recognise a filter the user picked or pull an extension out
// of one. The texts are translated in the context of QObject. GUI thread only.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "core/movie/file_type.h"

namespace marquelle::app::ui {

// Bit flags of makeFileFilters.
enum FileFilterKind { ImageFileFilters = 1, MovieFileFilters = 2, ImageDirectoryFilters = 4 };

// "*.avi *.mov" for the extensions avi and mov.
QString makeExtensionPatterns(const std::vector<std::string>& extensions);
// "Windows bitmap (*.bmp)": the description and the type's patterns in parentheses.
QString makeFormatFilter(const core::movie::FileType& type);
// The title and the patterns of every type in one pair of parentheses.
QString makeCombinedFilter(const QString& title, const std::vector<core::movie::FileType>& types);
// One makeFormatFilter per type, in order.
QStringList makeFormatFilters(const std::vector<core::movie::FileType>& types);
// "Image directories".
QString imageDirectoriesFilter();
// The combined "Movie files" filter, then the per-type filters.
QStringList movieFilters(const std::vector<core::movie::FileType>& types);
// The combined "Image files" filter, "Image directories", then the per-type filters.
QStringList imageFilters(const std::vector<core::movie::FileType>& types);
// The per-type filters of the readable movie types.
QStringList movieFormatFilters();
// Whether the filter is one of imageFilters of the readable image types.
bool isImageFilter(const QString& filter);
// For the kinds (FileFilterKind bits): the combined movie filter, "Image directories", the
// combined image filter, the movie per-type filters, the image per-type filters (each where its
// kind is asked for), and always last "All files (*.*)".
QStringList makeFileFilters(int kinds);
// The first filter whose pattern list names the last extension of the text (a file name, a path
// or an extension alone, ".avi"), compared whole and case-sensitively; a null string when none
// does or the text has no extension.
QString findFilterForExtension(const QStringList& filters, const QString& text);
// The first extension of the filter's pattern list with its dot (".avi" of
// "Movie files (*.avi *.mov)"); a null string when it names none ("All files (*.*)").
QString extensionOfFilter(const QString& filter);

}  // namespace marquelle::app::ui
