/*
 * Fits a sequence's coloured rectangles to an element by rewriting their corners in place. Build
 * and update do the same work, so the size given to the constructor lasts only until one of them
 * runs.
 */
#include "app/osggui/sequence_rendition.h"

#include <osg/Geode>
#include <osg/Geometry>

#include "app/osggui/element.h"

namespace marquelle::app::osggui {

SequenceRendition::SequenceRendition(double onTime, double offTime, int mode,
                                     const std::vector<osg::Vec4>& colours, double width,
                                     double height)
    : mSequence(new Sequence(onTime, offTime, mode, colours, width, height)) {
  addChild(mSequence.get());
}

void SequenceRendition::build(Element* element) { update(element); }

void SequenceRendition::update(Element* element) {
  const float width = static_cast<float>(element->getWidth());
  const float height = static_cast<float>(element->getHeight());
  for (unsigned int i = 0; i < mSequence->getNumChildren(); ++i) {
    auto* geode = dynamic_cast<osg::Geode*>(mSequence->getChild(i));
    // Only a geode whose first drawable is a geometry with at least four Vec3 vertices is
    // refitted; a child of another kind is passed over.
    if (!geode || geode->getNumDrawables() == 0) continue;
    auto* geometry = dynamic_cast<osg::Geometry*>(geode->getDrawable(0));
    if (!geometry) continue;
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    if (!vertices || vertices->size() < 4) continue;
    // The corners run round the rectangle in order, as a polygon needs: swapping two neighbours
    // would make its edges cross.
    const osg::Vec2 corners[4] = {{0, height}, {0, 0}, {width, 0}, {width, height}};
    for (int k = 0; k < 4; ++k) {
      (*vertices)[k].x() = corners[k].x();
      (*vertices)[k].y() = corners[k].y();
    }
    // Changed in place: the drawing and the bound must follow.
    vertices->dirty();
    geometry->dirtyGLObjects();
    geometry->dirtyBound();
  }
}

// Takes effect at the sequence's next traversal, which sets the new start time.
void SequenceRendition::restart() { mSequence->restart(); }

}  // namespace marquelle::app::osggui
