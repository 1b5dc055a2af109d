#pragma once

// A rendition that steps through colours: a rectangle over the whole element per colour, shown
// one after another by a Sequence. The element restarts it whenever it switches it on
// (Element::showRenditions). Its own matrix stays the identity: the z step is not applied.
//
// Ownership: owns its sequence, which is its only child. GUI thread only.

#include <vector>

#include <osg/Vec4>
#include <osg/ref_ptr>

#include "app/osggui/rendition.h"
#include "app/osggui/sequence.h"

namespace marquelle::app::osggui {

class SequenceRendition : public Rendition {
 public:
  // As Sequence's colour constructor; the rectangles are refitted to the element on update.
  SequenceRendition(double onTime, double offTime, int mode,
                    const std::vector<osg::Vec4>& colours, double width, double height);

  void build(Element* element) override;
  // Stretches every rectangle to (0, 0) - (element width, element height), keeping its z.
  void update(Element* element) override;
  void restart();

  Sequence* getSequence() { return mSequence.get(); }

 private:
  osg::ref_ptr<Sequence> mSequence;
};

}  // namespace marquelle::app::osggui
