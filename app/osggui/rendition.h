#pragma once

// One look of an element (see element.h): a subgraph that the element keeps under its
// renditions switch and shows or hides as a whole. The element builds it once for itself when it
// is added and updates it whenever the element's size or place changes; the element gives it a
// z step of 0.001 per rendition added before it, so that later looks lie nearer.
//
// Ownership: reference counted, owned by the element's renditions switch. GUI thread only.

#include <osg/MatrixTransform>

namespace marquelle::app::osggui {

class Element;

class Rendition : public osg::MatrixTransform {
 public:
  Rendition() = default;

  // Creates the geometry for the element it is added to; called once.
  virtual void build(Element* element) = 0;
  // Fits the rendition to the element's current size.
  virtual void update(Element* element) = 0;

  void setZ(double z) { mZ = z; }
  double getZ() const { return mZ; }

 private:
  double mZ = 0;
};

}  // namespace marquelle::app::osggui
