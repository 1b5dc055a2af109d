/*
 * Builds the filter strings of file dialogs from lists of file types, and reads such strings back
 * to find an extension or the filter that fits a file name. The strings are the only link between
 * the two halves: the regular expressions rely on the "description (*.a *.b)" form that the
 * builders produce, so both have to change together.
 */
#include "app/ui/file_filters.h"

#include <QObject>
#include <QRegularExpression>

namespace marquelle::app::ui {
namespace {

// The parenthesised pattern list of a filter, its first extension captured. Greedy quantifiers:
// the capture is the whole first extension.
const QRegularExpression& patternListExpression() {
  // "PNG (*.png *.apng)" captures ".png". "All files (*.*)" does not match, as a word character
  // must follow the first dot, and neither does a list holding other characters, such as a hyphen.
  static const QRegularExpression expression(R"(\(\*(\.\w+)[\w \.\*]*\))");
  return expression;
}

}  // namespace

// Extensions come without their dot: "mov" and "qt" give "*.mov *.qt".
QString makeExtensionPatterns(const std::vector<std::string>& extensions) {
  QStringList patterns;
  for (const std::string& extension : extensions)
    patterns << QObject::tr("*.") + QString::fromStdString(extension);
  return patterns.join(QObject::tr(" "));
}

QString makeFormatFilter(const core::movie::FileType& type) {
  return QString::fromStdString(type.description) + QObject::tr(" (") +
         makeExtensionPatterns(type.extensions) + QObject::tr(")");
}

QString makeCombinedFilter(const QString& title, const std::vector<core::movie::FileType>& types) {
  QStringList patterns;
  for (const auto& type : types) patterns << makeExtensionPatterns(type.extensions);
  return title + QObject::tr(" (") + patterns.join(QObject::tr(" ")) + QObject::tr(")");
}

QStringList makeFormatFilters(const std::vector<core::movie::FileType>& types) {
  QStringList filters;
  for (const auto& type : types) filters << makeFormatFilter(type);
  return filters;
}

QString imageDirectoriesFilter() {
  // Translated once, on the first call; later calls return the same text, which isImageFilter
  // relies on when it compares whole strings.
  static const QString filter = QObject::tr("Image directories");
  return filter;
}

QStringList movieFilters(const std::vector<core::movie::FileType>& types) {
  return QStringList{makeCombinedFilter(QObject::tr("Movie files"), types)} +
         makeFormatFilters(types);
}

QStringList imageFilters(const std::vector<core::movie::FileType>& types) {
  return QStringList{makeCombinedFilter(QObject::tr("Image files"), types),
                     imageDirectoriesFilter()} +
         makeFormatFilters(types);
}

QStringList movieFormatFilters() { return makeFormatFilters(core::movie::getSupportedMovieTypes()); }

// Compares the whole text, so only a filter exactly as imageFilters builds it counts, the image
// directories entry included.
bool isImageFilter(const QString& filter) {
  return imageFilters(core::movie::getSupportedImageTypes()).contains(filter);
}

// The kinds are bits that can be combined. Combined filters come before those of single formats,
// and "All files" is added last even when no bit is set.
QStringList makeFileFilters(int kinds) {
  const bool images = (kinds & ImageFileFilters) != 0;
  const bool movies = (kinds & MovieFileFilters) != 0;
  const bool directories = (kinds & ImageDirectoryFilters) != 0;
  const std::vector<core::movie::FileType> imageTypes =
      images ? core::movie::getSupportedImageTypes() : std::vector<core::movie::FileType>();
  const std::vector<core::movie::FileType> movieTypes =
      movies ? core::movie::getSupportedMovieTypes() : std::vector<core::movie::FileType>();
  QStringList filters;
  if (movies) filters << makeCombinedFilter(QObject::tr("Movie files"), movieTypes);
  if (directories) filters << imageDirectoriesFilter();
  if (images) filters << makeCombinedFilter(QObject::tr("Image files"), imageTypes);
  if (movies) filters << makeFormatFilters(movieTypes);
  if (images) filters << makeFormatFilters(imageTypes);
  filters << QObject::tr("All files (*.*)");
  return filters;
}

// Returns the first filter in list order that names the extension, so a combined filter placed
// ahead of the single formats wins. The comparison is case-sensitive: ".PNG" does not find
// "*.png". Without a dot or a match the result is empty.
QString findFilterForExtension(const QStringList& filters, const QString& text) {
  // The text's last extension, with its dot: "holiday.mov.png" is a PNG image, and a dot in a
  // folder's name is no extension.
  const QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  const QString extension = name.mid(dot);
  static const QRegularExpression extensionExpression(R"(\*(\.\w+))");
  for (const QString& filter : filters) {
    const QRegularExpressionMatch list = patternListExpression().match(filter);
    if (!list.hasMatch()) continue;
    // Starts just after the parenthesis, so a pattern in the description is not read as an
    // extension: in "PNG (*.png)" the match starts at 4 and the rest is "*.png)".
    const QString patterns = filter.mid(list.capturedStart(0) + 1);
    auto extensions = extensionExpression.globalMatch(patterns);
    while (extensions.hasNext())
      if (extensions.next().captured(1) == extension) return filter;
  }
  return QString();
}

QString extensionOfFilter(const QString& filter) {
  // Unlike the shared expression, this needs a space before the parenthesis, and its greedy start
  // picks the last list in the text. Filters without an extension, such as "All files (*.*)", give
  // an empty string.
  static const QRegularExpression expression(R"(.* \(\*(\.\w+)[\w \.\*]*\))");
  const QRegularExpressionMatch match = expression.match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace marquelle::app::ui
