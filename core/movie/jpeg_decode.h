#pragma once

// JPEG files decoded with libjpeg directly, the picture the scene graph's JPEG plug-in makes of
// them: 8 bits a sample, a grey file as grey (GL_LUMINANCE) and every other as RGB, rows bottom
// first, turned and mirrored as the file's Exif orientation says.
//
// Unlike the plug-in, the decode keeps no state outside the call: libjpeg's state, its error
// handler (which jumps back out of the decode and writes nothing) and the memory of the pixels
// all belong to the call and are freed however it ends, so a damaged file leaks nothing and
// reads on many threads at once need no lock. A file whose data libjpeg finds damaged (it ends
// early, a marker where the picture's data should be, a code no table holds) gives no image,
// where the plug-in gave the part that decoded with grey below it.
//
// Thread safety: any thread, any number at once.

#include <string_view>

#include <osg/Image>

#include "core/movie/image_file_plugins.h"

namespace marquelle::core::movie {

// The picture in the bytes of a JPEG file; null when libjpeg refuses them or finds them damaged,
// or when the picture is larger than an image may be (isImageSizeAllowed). With rgbRows an RGB
// picture comes top row first (mRgbRows, as readImageFileOrRgbRows gives), decoded into the
// memory of `into` when that is an 8-bit RGB image of the picture's size.
ReadImage decodeJpeg(std::string_view bytes, bool rgbRows, osg::Image* into);

}  // namespace marquelle::core::movie
