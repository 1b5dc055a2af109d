#pragma once

// The root class of the in-scene GUI toolkit: a retained-mode widget made of scene-graph nodes,
// seen through an orthographic camera whose projection is the view's pixel rectangle (x to the
// right, y up, depth 0 nearest to 1 farthest, applied as z = -offset). An element has a position,
// a nominal size, a place in depth and any number of renditions (looks, rendition.h), each shown
// or hidden; it carries its child elements along when it moves.
//
// Subgraph, top down: the element (its matrix holds position and z), an auto transform (which can
// keep the subtree's size on screen), under it the renditions transform (translate(rx, ry,
// -depth)) with the renditions switch, and the child-elements transform (0.02 nearer) with the
// child elements and any other node given to addChild.
//
// Ownership: the element owns its four nodes; renditions belong to the switch, children to the
// child-elements transform. Threads: the GUI thread, which also runs the viewer's traversals.

#include <vector>

#include <osg/AutoTransform>
#include <osg/BoundingBox>
#include <osg/MatrixTransform>
#include <osg/Switch>
#include <osg/Vec2>
#include <osg/Vec3>
#include <osg/ref_ptr>

namespace osg {
class StateSet;
}

namespace marquelle::app::osggui {

class Rendition;

class Element : public osg::MatrixTransform {
 public:
  Element(float x, float y, float width, float height);
  // Size 0 x 0: the element takes its extent from its children (computeBoundingBox).
  Element(float x, float y);
  Element(double x, double y, double width, double height);
  // Size 16 x 16.
  Element(double x, double y);
  // At (0, 0), size 16 x 16.
  Element();

  using osg::MatrixTransform::addChild;
  // Adds to the child-elements transform, not to the element itself.
  bool addChild(osg::Node* child) override;
  bool removeChildren(unsigned int position, unsigned int count) override;

  // Puts the child at z offset 0 under the child-elements transform.
  virtual void addElement(Element* element);
  virtual unsigned int getNumElements() const;
  // Unchecked: the caller keeps the position below getNumElements.
  virtual osg::Node* getElement(unsigned int position);
  virtual const osg::Node* getElement(unsigned int position) const;
  // -0.02: children are drawn 0.02 nearer than the element's renditions.
  virtual double getDefaultDepth() const;
  virtual double getDepth() const;
  // Moves the renditions to z = -depth and their offset back to (0, 0); renditions stay as built.
  virtual void setDepth(double depth);
  virtual void setRenditionOffset(float x, float y);
  // Drops any rotation or scale of the matrix; keeps z.
  virtual void setPosition(const osg::Vec2& position);
  // In the element's own frame; keeps z.
  virtual void moveBy(const osg::Vec2& offset);
  virtual double getWidth() const;
  virtual double getHeight() const;
  virtual double getZOffset() const;
  virtual void setWidth(double width);
  virtual void setHeight(double height);
  virtual void setSize(double width, double height);
  // z = -offset; drops any rotation or scale of the matrix.
  virtual void setZOffset(double offset);
  // The nominal size, or for a size of 0 the extent of the children (in their own coordinates,
  // with the origin always inside); z from 0 to 0.
  virtual osg::BoundingBox computeBoundingBox() const;
  // Recomputes the bounding box and fits every rendition to the element.
  virtual void updateRenditions();

  // Builds the rendition for this element, gives it the next z step (0.001 per rendition before
  // it) and adds it, shown or hidden. A null rendition does nothing.
  void addRendition(Rendition* rendition, bool shown);
  // Sets the renditions at the indices in on to value and those in off to !value; a sequence
  // rendition switched on starts again from its first step. Indices are not checked.
  void showRenditions(const std::vector<unsigned int>& on, const std::vector<unsigned int>& off,
                      bool value);
  osg::Switch* getRenditionsSwitch() { return mRenditionsSwitch.get(); }
  const osg::Switch* getRenditionsSwitch() const { return mRenditionsSwitch.get(); }
  // The node's position among the child-elements transform's children; their number when absent.
  unsigned int getChildIndex(const osg::Node* node) const;
  // Keeps the subtree at a constant size on screen while the view zooms; never rotates it.
  void setAutoScaleToScreen(bool autoScale);
  osg::Vec3 getPosition() const;
  const osg::BoundingBox& getBoundingBox() const;
  void dirtyBoundingBox() { mBoundingBoxValid = false; }

  // 0.5: the z offset that construction applies.
  static float getDefaultZOffset();

 protected:
  ~Element() override;

 private:
  void construct(float x, float y);
  void setTranslation(double x, double y, double z);

  mutable bool mBoundingBoxValid = false;
  mutable osg::BoundingBox mBoundingBox;
  osg::ref_ptr<osg::Switch> mRenditionsSwitch;
  osg::ref_ptr<osg::MatrixTransform> mRenditionsTransform;
  osg::ref_ptr<osg::MatrixTransform> mChildElementsTransform;
  osg::ref_ptr<osg::AutoTransform> mAutoTransform;
  float mWidth;
  float mHeight;
  double mDepth;
  double mZ = 0;
};

// The node's local origin in world coordinates, through its first world matrix; (0, 0, 0) for a
// node outside any scene.
osg::Vec3 getWorldPosition(const osg::Node* node);

// The one state set of every element and simple rendition: blending (source alpha), no lighting,
// depth test LEQUAL over 0 to 1 with depth writes, transparent bin. Made on first use, kept until
// the program ends.
osg::StateSet* getElementStateSet();

}  // namespace marquelle::app::osggui
