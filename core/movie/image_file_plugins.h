#pragma once

// Image files read and encoded on whichever threads ask, through the scene-graph image plug-ins
// and, for plain PNG files and for JPEG files, libpng and libjpeg themselves, with the
// process-wide image-file lock (image_file_mutex.h) held only where a plug-in is not safe to run
// beside others.
//
// Thread safety: every function may be called from any thread at once. The lock is taken around
// finding (and loading) the plug-in for a file's extension, and around the whole read or write
// for every plug-in but those known to keep no state between calls:
//  - reading: a file the PNG plug-in would read and whose chunks check out (plainPngFile) is
//    decoded with libpng directly, as the plug-in decodes it, with handlers that keep libpng's
//    warnings and errors out of the scene graph's message stream, which is not safe to write
//    from several threads: a file whose compressed data do not inflate reads as no image;
//  - reading: a JPEG file, decoded with libjpeg directly (jpeg_decode.h), which keeps no state
//    of the process; a damaged one reads as no image;
//  - encoding: the PNG, JPEG and TIFF plug-ins, for 8-bit RGB images, which they encode without
//    a message.
// The JPEG and TIFF plug-ins keep an error code of the process that every read resets and sets
// (and the TIFF plug-in's decode tests it, and sets libtiff's process-wide message handlers), so
// their reads stay under the lock (the JPEG plug-in's only for a file too large to hold whole),
// as does every other plug-in's. With the scene graph's messages at INFO or finer the plug-ins
// report every image, so then every encode runs under the lock.

#include <iosfwd>
#include <string>
#include <string_view>

#include <osg/Image>
#include <osg/ref_ptr>

namespace marquelle::core::movie {

// The image in the file, as its plug-in decodes it; null when no plug-in reads the file. The
// same image as osgDB::readImageFile gives, but for a plain PNG file whose compressed data are
// damaged, which gives null without a message, and a JPEG file whose data are damaged, which
// gives null where the plug-in may give the part that decoded.
osg::ref_ptr<osg::Image> readImageFile(const std::string& path);

// What readImageFileOrRgbRows read: the image as readImageFile gives it, or for an 8-bit RGB PNG
// file or a colour JPEG file that the program decodes itself, its packed RGB rows top row first
// (mRgbRows), the picture the conversion into RGB (convertImage) would make of readImageFile's.
struct ReadImage {
  osg::ref_ptr<osg::Image> mImage;
  bool mRgbRows = false;
};
// The image in the file as readImageFile reads it, but an 8-bit RGB PNG file of the common kind
// or a colour JPEG file straight as RGB rows, decoded into the memory of `into` when that is an
// 8-bit RGB image of the file's size that the caller alone holds (the image given is then
// `into`): a reader of frame after frame takes no fresh memory, nor copies the rows, for each.
ReadImage readImageFileOrRgbRows(const std::string& path, osg::Image* into);

enum class ImageEncoding {
  Encoded,         // the file's bytes are in the stream
  WrittenByPlugin, // the plug-in encodes only into a file, and wrote it at the path itself
  Failed           // no plug-in for the extension, or it refused the image
};

// Encodes the image in the format of the path's extension into the stream. A large 8-bit RGB
// image bound for a PNG file is encoded in bands of rows on up to threads threads: the same
// pixels as the plug-in's file, in other bytes.
ImageEncoding encodeImageFile(const osg::Image& image, const std::string& path,
                              std::ostream& encoded, int threads = 1);

// True for the bytes of a PNG file that libpng decodes without a warning or an error from its
// chunks: the signature; chunks whose lengths stay inside the file and whose checksums hold; a
// valid header first; only the chunks that carry the pixels (header, palette, transparency,
// data, end), the pixel size, the sRGB mark and the gamma (in range, and that of sRGB beside the
// mark) and chunks libpng does not know, in their order; a palette of every index the bit depth
// can hold. The compressed data itself is left to libpng.
bool plainPngFile(std::string_view bytes);

}  // namespace marquelle::core::movie
