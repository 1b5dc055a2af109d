#pragma once

// The picture of a decoded frame as the views get it: a new 8-bit RGB osg::Image, rows packed,
// top row first, owning a copy of the pixels, marked modified so that textures made from it are
// refreshed. Shared by the stored clip's frame and the movie player. Safe on any thread.

#include <osg/Image>
#include <osg/ref_ptr>

namespace marquelle::app::models {

// A copy of width × height packed RGB pixels, or mid grey (every byte 128) when rgb is null.
// Null for a size that is empty or too large to hold.
osg::ref_ptr<osg::Image> makeFrameImage(int width, int height, const unsigned char* rgb);

}  // namespace marquelle::app::models
