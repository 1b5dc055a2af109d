#pragma once

// Copies a Qt image into a scene-graph image, as 8-bit RGBA rows from the bottom up (the
// scene graph's default origin), owned by the target. GUI thread or any thread that owns both.

class QImage;

namespace osg {
class Image;
}

namespace marquelle::app::qosgutil {

// A null or empty QImage leaves the target an empty image (no pixels); a null target is ignored.
void setImageFromQImage(const QImage& image, osg::Image* target);

}  // namespace marquelle::app::qosgutil
