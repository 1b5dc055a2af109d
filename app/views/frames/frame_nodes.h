#pragma once

// The builders of frame nodes: from a frame presentation (frame_presentation.h) and a frame, the
// frame's subtree:
//
//   frame group (TopCB while a hidden predicate is set)
//     switch (DrawStyleCB while a draw-style function is set)
//       0 image group: the textured frame geode
//       1 border outline group (outline state, OutlineCB for part 1): the untextured geode
//       2 wireframe outline group (outline state, OutlineCB for part 4): the textured geode
//     one matrix transform per decorator (UpdateDecoratorTransformCB), holding its node
//
// A frame geode holds one geometry (UpdateImageCB) and carries the blending state and, while an
// opacity function is set, an UpdateOpacityCB. What changes after the build (group, switch,
// geodes, transforms, replaced textures) is marked dynamic, and geometries use no display lists.
//
// Exceptions of the presentation's functions leave the builders; the partly built subtree goes
// with them. A frame without an image, or with an image of no pixels, gets a switch of empty
// groups. GUI thread only.

#include <osg/Geode>
#include <osg/Group>
#include <osg/Switch>

#include "app/views/frames/frame_presentation.h"

namespace marquelle::app::views {

class UpdateImageCB;

// The frame group, reference count 0, for the caller to hold.
osg::Group* createFrameNode(FramePresentation& presentation, const FramePtr& frame);
// Adds the switch and the decorator transforms to the frame group.
void buildFrameChildren(FramePresentation& presentation, osg::Group* frameGroup,
                        const FramePtr& frame);
osg::Group* createOutlineGroup(FramePresentation& presentation, const FramePtr& frame,
                               bool wireframe);
// Null when the frame's image has no pixels.
osg::Geode* buildPresentedGeode(FramePresentation& presentation, const FramePtr& frame,
                                bool textured, UpdateImageCB* imageCallback);
// A frame picture without a presentation; null for a null image or one without pixels.
osg::Geode* createFrameGeode(osg::Image* image, bool textured, float depth, float scale,
                             const core::geometry::region::Region* region,
                             UpdateImageCB* imageCallback, const AlphaMap* alphas, bool mesh,
                             int subdivisions);
// Source-alpha blending for opacity 1 or a translucent image, otherwise constant alpha without
// depth writes.
void setUpFrameBlending(osg::Node* node, float opacity, bool translucent);
// Puts the image into the geometry's texture of unit 0, when it has a 2-D one.
void setFrameTextureImage(osg::Drawable* geometry, const osg::ref_ptr<osg::Image>& image);

void applyDrawStyle(osg::Switch* drawSwitch, int style);
void setOutlineEmission(osg::Group* outlineGroup, const osg::Vec4& colour);
void setOutlineLineWidth(osg::Group* outlineGroup, float width);

}  // namespace marquelle::app::views
