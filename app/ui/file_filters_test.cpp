/*
 * Builds filters from four hand-made FileType records first, where each expected text can be
 * written out, then from the types core/movie reports, where the expected lists are put together
 * with the helpers the first test has pinned down. The later tests go the other way: they take an
 * extension out of a filter, find the filter for a file name and tell image filters from the rest.
 * The expected texts are the untranslated English ones.
 */
#include "app/ui/file_filters.h"

#include <gtest/gtest.h>

#include "testing/signal_log.h"

namespace marquelle::app::ui {
namespace {

using core::movie::FileType;
using Types = std::vector<FileType>;

const FileType avi{"avi", "AVI", {"avi"}};
const FileType mov{"mov", "QuickTime", {"mov"}};
// No extensions at all, which leaves the empty parentheses of "Raw ()".
const FileType raw{"raw", "Raw", {}};
const FileType jpeg{"jpeg", "Jpeg image", {"jpeg", "jpg"}};

TEST(FileFilters, AreBuiltFromFileTypeRecords) {
  EXPECT_EQ("*.avi *.mov", makeExtensionPatterns({"avi", "mov"}));
  EXPECT_EQ("", makeExtensionPatterns({}));

  const struct {
    FileType type;
    QString filter;
  } formats[] = {{avi, "AVI (*.avi)"}, {jpeg, "Jpeg image (*.jpeg *.jpg)"}, {raw, "Raw ()"}};
  for (const auto& f : formats) EXPECT_EQ(f.filter, makeFormatFilter(f.type));

  EXPECT_EQ("Movie files (*.avi *.mov)", makeCombinedFilter("Movie files", {avi, mov}));
  EXPECT_EQ("Nothing ()", makeCombinedFilter("Nothing", {}));
  // The type without patterns sits in the middle to show that it keeps its place in the list and
  // is not dropped.
  EXPECT_EQ((QStringList{"AVI (*.avi)", "Raw ()", "QuickTime (*.mov)"}),
            makeFormatFilters({avi, raw, mov}));
  EXPECT_EQ((QStringList{"Movie files (*.avi *.mov)", "AVI (*.avi)", "QuickTime (*.mov)"}),
            movieFilters({avi, mov}));
  // With a single type the combined and the per-type filter hold the same patterns and differ only
  // in their titles, with "Image directories" between them.
  EXPECT_EQ((QStringList{"Image files (*.jpeg *.jpg)", "Image directories",
                         "Jpeg image (*.jpeg *.jpg)"}),
            imageFilters({jpeg}));
  EXPECT_EQ("Image directories", imageDirectoriesFilter());
}

TEST(FileFilters, ListTheReadableTypesInOrderForEachKind) {
  const Types movies = core::movie::getSupportedMovieTypes();
  const Types images = core::movie::getSupportedImageTypes();
  // With no movie types the combined filter would be "Movie files ()" and the checks below would
  // have nothing to look at.
  ASSERT_FALSE(movies.empty());
  const QString movieFiles = makeCombinedFilter("Movie files", movies);
  const QString imageFiles = makeCombinedFilter("Image files", images);
  EXPECT_TRUE(movieFiles.startsWith("Movie files (*.")) << movieFiles.toStdString();
  EXPECT_TRUE(movieFiles.contains("*.mov")) << movieFiles.toStdString();
  EXPECT_TRUE(imageFiles.contains("*.tiff *.tif")) << imageFiles.toStdString();
  const QString all = "All files (*.*)";

  // No bits at all still gives "All files (*.*)". The last row shows that the order does not
  // follow the bit values: the movie filter (2) comes first, then "Image directories" (4), then
  // the combined image filter (1).
  const struct {
    int kinds;
    QStringList filters;
  } cases[] = {
      {0, {all}},
      {ImageFileFilters, QStringList{imageFiles} + makeFormatFilters(images) + QStringList{all}},
      {MovieFileFilters, QStringList{movieFiles} + makeFormatFilters(movies) + QStringList{all}},
      {ImageDirectoryFilters, {"Image directories", all}},
      {MovieFileFilters | ImageDirectoryFilters,
       QStringList{movieFiles, "Image directories"} + makeFormatFilters(movies) + QStringList{all}},
      {ImageFileFilters | MovieFileFilters | ImageDirectoryFilters,
       QStringList{movieFiles, "Image directories", imageFiles} + makeFormatFilters(movies) +
           makeFormatFilters(images) + QStringList{all}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.filters, makeFileFilters(c.kinds)) << c.kinds;
  EXPECT_EQ(makeFormatFilters(movies), movieFormatFilters());

  // The image filters show the format names.
  const QStringList imageFormats = makeFormatFilters(images);
  // QStringList::contains compares whole entries, so the RGB row checks all six extensions and
  // their order.
  for (const char* filter : {"BMP image (*.bmp)", "DDS image (*.dds)", "TGA image (*.tga)",
                             "RGB image (*.rgb *.sgi *.rgba *.int *.inta *.bw)"})
    EXPECT_TRUE(imageFormats.contains(filter)) << filter;
}

TEST(FileFilters, GiveTheWholeFirstExtension) {
  // Extensions of four letters show that nothing is cut to three: ".jpeg" must not come back as
  // ".jpe". "*.*" is a pattern but names no extension, so it counts as none.
  const struct {
    QString filter;
    QString extension;  // null: none
  } cases[] = {
      {"Movie files (*.avi *.mov)", ".avi"},
      {"Jpeg image (*.jpeg *.jpg)", ".jpeg"},
      {"TIFF image (*.tiff *.tif)", ".tiff"},
      {"Image files (*.bmp)", ".bmp"},
      {"All files (*.*)", QString()},
      {"Raw ()", QString()},
      {"Image directories", QString()},
      {"", QString()},
  };
  for (const auto& c : cases) {
    const QString extension = extensionOfFilter(c.filter);
    EXPECT_EQ(c.extension, extension) << c.filter.toStdString();
    // QString compares a null and an empty string as equal, so the line above would accept either;
    // this one insists on null for "none".
    EXPECT_EQ(c.extension.isNull(), extension.isNull()) << c.filter.toStdString();
  }
}

TEST(FileFilters, FindTheFirstFilterNamingTheLastExtensionOfTheText) {
  // The first entry is the combined filter, which lists mov too, so it wins over the QuickTime
  // filter further down.
  const QStringList movies = makeFileFilters(MovieFileFilters);
  // Here the QuickTime filter stands before the combined one and takes "clip.mov", while avi is
  // named by the combined filter alone.
  const QStringList mixed = {"Image directories", "Jpeg image (*.jpeg)", "JPG image (*.jpg)",
                             "QuickTime (*.mov)", "Movie files (*.avi *.mov)", "All files (*.*)"};
  const struct {
    const QStringList* filters;
    QString text;
    QString filter;  // null: none
  } cases[] = {
      {&movies, "clip.mov", movies.first()},
      {&movies, "/a/b/clip.mov", movies.first()},
      {&movies, "clip.MOV", QString()},
      {&movies, "notes.txt", QString()},
      {&mixed, "clip.mov", "QuickTime (*.mov)"},
      {&mixed, ".avi", "Movie files (*.avi *.mov)"},
      // A first extension matched only in part would take the .jpeg filter for a .jpg file.
      {&mixed, "frame.jpg", "JPG image (*.jpg)"},
      {&mixed, "frame.jpeg", "Jpeg image (*.jpeg)"},
      {&mixed, "frame", QString()},
      // Only the last extension counts, compared whole.
      {&movies, "holiday.mov.png", QString()},
      {&movies, "take.dvd.jpg", QString()},
      {&mixed, "holiday.mov.jpg", "JPG image (*.jpg)"},
      {&mixed, "clip.movie", QString()},
      {&mixed, "/films/a.mov/frame", QString()},
      {&mixed, "/films/a.mov/frame.avi", "Movie files (*.avi *.mov)"},
  };
  for (const auto& c : cases) {
    const QString found = findFilterForExtension(*c.filters, c.text);
    EXPECT_EQ(c.filter, found) << c.text.toStdString();
    EXPECT_EQ(c.filter.isNull(), found.isNull()) << c.text.toStdString();
  }
  EXPECT_TRUE(findFilterForExtension({}, "clip.mov").isNull());
}

TEST(FileFilters, TellImageFiltersFromTheOthers) {
  const Types images = core::movie::getSupportedImageTypes();
  for (const QString& filter : imageFilters(images)) EXPECT_TRUE(isImageFilter(filter)) << filter.toStdString();
  EXPECT_TRUE(isImageFilter("Image directories"));
  // This list ends with "All files (*.*)", so that filter is covered as well as the movie ones.
  for (const QString& filter : makeFileFilters(MovieFileFilters))
    EXPECT_FALSE(isImageFilter(filter)) << filter.toStdString();
  // The title without its patterns is not one of the filters, because the whole text has to match.
  EXPECT_FALSE(isImageFilter("Image files"));
  EXPECT_FALSE(isImageFilter(""));
}

}  // namespace
}  // namespace marquelle::app::ui
