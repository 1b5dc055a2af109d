/*
 * Describes image and movie formats as a name, a description and a list of extensions, and tests
 * file names against them. Image types start from one fixed table, which successive functions
 * narrow to writable types, then to their extensions, then to those offered as file filters. Movie
 * types are converted from the format lists of the ffmpeg layer on each call.
 */
#include "core/movie/file_type.h"

#include <algorithm>
#include <locale>

#include "core/ffmpeg/format_description.h"
#include "core/ffmpeg/library_guard.h"

namespace marquelle::core::movie {
namespace {

const ffmpeg::LibraryGuard libraryGuard;

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// The extension as the classic path grammar gives it: from the last dot of the last component,
// dot included; empty when the component has no dot.
std::string extensionOf(const std::string& fileName) {
  // Cutting at the last separator of either kind first keeps a dot in a directory name from
  // counting: "a.b/c" has no extension.
  const std::string::size_type separator = fileName.find_last_of("/\\");
  const std::string leaf =
      separator == std::string::npos ? fileName : fileName.substr(separator + 1);
  const std::string::size_type dot = leaf.rfind('.');
  return dot == std::string::npos ? std::string() : leaf.substr(dot);
}

std::vector<FileType> toFileTypes(const std::vector<ffmpeg::FormatDescription>& formats) {
  std::vector<FileType> types;
  types.reserve(formats.size());
  for (const auto& format : formats)
    types.emplace_back(format.name, format.longName, format.extensions);
  return types;
}

}  // namespace

// Takes C strings and an array of extensions that must end with a null pointer. A null name or
// description becomes an empty string, and a null array means no extensions.
FileType::FileType(const char* name_, const char* description_, const char* const* extensions_)
    : name(text(name_)), description(text(description_)) {
  if (extensions_)
    for (const char* const* e = extensions_; *e; ++e) extensions.emplace_back(*e);
}

FileType::FileType(std::string name_, std::string description_,
                   std::vector<std::string> extensions_)
    : name(std::move(name_)),
      description(std::move(description_)),
      extensions(std::move(extensions_)) {}

// Only the file name is lowered, so the stored extensions must be lower case to match. "Clip.JPG"
// gives ".JPG", then ".jpg", then "jpg", which is found in the jpeg type.
bool FileType::matches(const std::string& fileName) const {
  std::string extension = extensionOf(fileName);
  const std::locale locale;
  for (char& c : extension) c = std::tolower(c, locale);
  // Rejects both a name without a dot and one that ends in a dot, whose extension is the dot
  // alone.
  if (extension.size() < 2) return false;
  extension.erase(0, 1);
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::string FileType::describe() const {
  // Each extension is followed by a space, the last one too: "jpeg: Jpeg image: jpeg jpg ".
  std::string result = name + ": " + description + ": ";
  for (const auto& extension : extensions) result += extension + " ";
  return result;
}

std::ostream& operator<<(std::ostream& stream, const FileType& type) {
  return stream << type.describe();
}

std::vector<FileType> getSupportedImageTypes() {
  return {
      {"bmp", "BMP image", {"bmp"}},
      {"dds", "DDS image", {"dds"}},
      {"gif", "GIF image", {"gif"}},
      {"hdr", "High Dynamic Range image", {"hdr"}},
      {"jpeg", "Jpeg image", {"jpeg", "jpg"}},
      {"pic", "PIC image", {"pic"}},
      {"png", "Portable Network Graphics", {"png"}},
      {"pnm", "PNM image", {"pnm", "ppm", "pgm", "pbm"}},
      {"rgb", "RGB image", {"rgb", "sgi", "rgba", "int", "inta", "bw"}},
      {"tga", "TGA image", {"tga"}},
      {"tiff", "TIFF image", {"tiff", "tif"}},
  };
}

std::vector<FileType> getWritableImageTypes() {
  std::vector<FileType> types = getSupportedImageTypes();
  // Removal keeps the order of the table; 8 of its 11 types remain.
  types.erase(std::remove_if(types.begin(), types.end(),
                             [](const FileType& t) {
                               return t.name == "gif" || t.name == "pic" || t.name == "tga";
                             }),
              types.end());
  return types;
}

// Built from the writable types, so gif, pic and tga do not appear. The search before each
// insertion keeps the first occurrence of an extension and the order of the table.
std::vector<std::string> getSupportedImageExtensions() {
  std::vector<std::string> result;
  for (const auto& type : getWritableImageTypes())
    for (const auto& extension : type.extensions)
      if (std::find(result.begin(), result.end(), extension) == result.end())
        result.push_back(extension);
  return result;
}

std::vector<std::string> getImageFileFilters() {
  // These are left out of the filter list only: 18 extensions become 12, while a type's matches()
  // still accepts a name ending in ".pgm".
  static const std::vector<std::string> left = {"rgba", "inta", "pgm", "pbm", "ppm", "bw"};
  std::vector<std::string> result = getSupportedImageExtensions();
  result.erase(std::remove_if(result.begin(), result.end(),
                              [](const std::string& e) {
                                return std::find(left.begin(), left.end(), e) != left.end();
                              }),
               result.end());
  return result;
}

std::vector<FileType> getSupportedMovieTypes() {
  return toFileTypes(ffmpeg::getMovieFileFormats());
}
std::vector<FileType> getMovieInputTypes() { return toFileTypes(ffmpeg::getInputFormats()); }
std::vector<FileType> getMovieOutputTypes() { return toFileTypes(ffmpeg::getOutputFormats()); }

}  // namespace marquelle::core::movie
