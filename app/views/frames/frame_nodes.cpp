/*
 * Builds the scene subtree that draws one frame and holds the small setters that change its look
 * in place. A frame's group gets a switch over three drawings (image, border, wireframe) and,
 * beside it, one transform for each decorator. While building, the presentation's functions are
 * asked for the frame's values; scalar answers are stored back in the presentation, and the
 * functions also go to update callbacks. Nodes are returned by release(), so the caller must put
 * them under a parent or in a ref_ptr at once.
 */
#include "app/views/frames/frame_nodes.h"

#include <osg/BlendColor>
#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geometry>
#include <osg/Hint>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/PolygonMode>
#include <osg/PolygonOffset>
#include <osg/TexEnv>
#include <osg/Texture2D>

#include "app/views/frames/decorator.h"
#include "app/views/frames/frame_callbacks.h"

namespace marquelle::app::views {

using core::geometry::region::Region;

namespace {

// Override makes a setting on an outline group win over the geometry's own state below it.
constexpr osg::StateAttribute::GLModeValue kOnOverride =
    osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;

// Null when the state set is missing, holds no such attribute, or holds one of another class;
// nothing is created.
template <class Attribute>
Attribute* attributeOf(osg::StateSet* stateSet, osg::StateAttribute::Type type) {
  return stateSet ? dynamic_cast<Attribute*>(stateSet->getAttribute(type)) : nullptr;
}

}  // namespace

// A hidden frame yields an empty group that still carries TopCB. Without a predicate, mHidden
// keeps its earlier value and decides alone. TopCB gets the presentation's address, not a copy.
osg::Group* createFrameNode(FramePresentation& presentation, const FramePtr& frame) {
  osg::ref_ptr<osg::Group> group = new osg::Group;
  group->setDataVariance(osg::Object::DYNAMIC);
  if (presentation.mHiddenPredicate) {
    group->setUpdateCallback(new TopCB(&presentation, presentation.mHiddenPredicate, frame));
    presentation.mHidden = presentation.mHiddenPredicate(frame);
  }
  if (!presentation.mHidden) buildFrameChildren(presentation, group.get(), frame);
  return group.release();
}

// Adds to the group it is given and clears nothing first. When a geode cannot be built, the switch
// stays with no geometry under it, and neither draw style nor decorators are set up.
void buildFrameChildren(FramePresentation& presentation, osg::Group* frameGroup,
                        const FramePtr& frame) {
  osg::ref_ptr<osg::Switch> drawSwitch = new osg::Switch;
  drawSwitch->setDataVariance(osg::Object::DYNAMIC);
  frameGroup->addChild(drawSwitch.get());
  osg::ref_ptr<osg::Group> imageGroup = new osg::Group;
  osg::ref_ptr<osg::Group> border = createOutlineGroup(presentation, frame, false);
  osg::ref_ptr<osg::Group> wireframe = createOutlineGroup(presentation, frame, true);
  // The order fixes the child indices that applyDrawStyle uses: 0 image, 1 border, 2 wireframe.
  drawSwitch->addChild(imageGroup.get());
  drawSwitch->addChild(border.get());
  drawSwitch->addChild(wireframe.get());

  auto makeImageCallback = [&](bool textured) {
    return osg::ref_ptr<UpdateImageCB>(new UpdateImageCB(
        presentation.mImageFunction, presentation.mDepthFunction, presentation.mScaleFunction,
        presentation.mRegionFunction, presentation.mMeshFunction, presentation.mVertexFunction,
        frame, textured));
  };
  // Held here because createFrameGeode can return before attaching it, and because the decorator
  // transforms below need the same callback.
  osg::ref_ptr<UpdateImageCB> texturedCallback = makeImageCallback(true);
  osg::ref_ptr<osg::Geode> textured =
      buildPresentedGeode(presentation, frame, true, texturedCallback.get());
  osg::ref_ptr<UpdateImageCB> plainCallback = makeImageCallback(false);
  osg::ref_ptr<osg::Geode> plain = buildPresentedGeode(presentation, frame, false, plainCallback.get());
  if (!textured || !plain) return;
  // The textured geode has two parents: under the wireframe group its triangles are drawn as
  // lines, so that shows the real mesh. The border uses the plain geode, the outline of the whole
  // image.
  imageGroup->addChild(textured.get());
  wireframe->addChild(textured.get());
  border->addChild(plain.get());

  if (presentation.mDrawStyleFunction) {
    drawSwitch->setUpdateCallback(new DrawStyleCB(presentation.mDrawStyleFunction, frame));
    presentation.mDrawStyle = presentation.mDrawStyleFunction(frame);
  }
  // Needed without a function too: a switch shows new children by default, so all three drawings
  // would appear at once.
  applyDrawStyle(drawSwitch.get(), presentation.mDrawStyle);

  for (const std::shared_ptr<Decorator>& decorator : presentation.mDecorators) {
    // Drops the geode's cached bound, so that the box handed to the decorator is worked out again.
    textured->dirtyBound();
    const osg::BoundingBox box = textured->getBoundingBox();
    osg::ref_ptr<osg::Node> decoration = decorator->decorate(frame, box);
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setDataVariance(osg::Object::DYNAMIC);
    transform->setUpdateCallback(new UpdateDecoratorTransformCB(texturedCallback.get(), decorator));
    if (decoration) transform->addChild(decoration.get());
    // A sibling of the switch, so the draw style does not switch decorations off.
    frameGroup->addChild(transform.get());
  }
}

// Makes only the state; the caller adds the geometry. The part number equals the group's draw
// style bit, 4 or 1. Both calls write the same presentation fields, so the wireframe, made second,
// starts from the border's width and colour and leaves its own there.
osg::Group* createOutlineGroup(FramePresentation& presentation, const FramePtr& frame,
                               bool wireframe) {
  const int part = wireframe ? 4 : 1;
  osg::ref_ptr<osg::Group> group = new osg::Group;
  osg::StateSet* state = group->getOrCreateStateSet();
  state->setAttributeAndModes(
      new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE), kOnOverride);
  // Pulls the lines slightly towards the viewer; at equal depth they would flicker against the
  // image.
  state->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -1.0f), kOnOverride);
  state->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
  state->setAttributeAndModes(new osg::Hint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE));
  state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
  state->setAttributeAndModes(
      new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
      kOnOverride);
  osg::ref_ptr<osg::Material> material = new osg::Material;
  // With vertex colours ignored and the other terms black, only emission is left: an emission of
  // (1, 0, 0) gives plain red under any lights.
  material->setColorMode(osg::Material::OFF);
  const osg::Vec4 black(0.0f, 0.0f, 0.0f, 1.0f);
  material->setAmbient(osg::Material::FRONT_AND_BACK, black);
  material->setDiffuse(osg::Material::FRONT_AND_BACK, black);
  material->setSpecular(osg::Material::FRONT_AND_BACK, black);
  state->setAttributeAndModes(material.get(), kOnOverride);
  // The frame geometry turns lighting off, and emission shows only with lighting on, hence the
  // override.
  state->setMode(GL_LIGHTING, kOnOverride);
  if (presentation.mOutlineWidthFunction) {
    presentation.mOutlineWidth = presentation.mOutlineWidthFunction(frame, part);
  }
  state->setAttributeAndModes(new osg::LineWidth(presentation.mOutlineWidth));
  // Otherwise the textured geode would tint its wireframe with the image.
  state->setTextureMode(0, GL_TEXTURE_2D, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
  if (presentation.mOutlineColourFunction) {
    presentation.mOutlineColourFunction(frame, part, presentation.mOutlineColour);
  }
  group->setUpdateCallback(new OutlineCB(wireframe, presentation.mOutlineColourFunction,
                                         presentation.mOutlineWidthFunction, frame));
  material->setEmission(osg::Material::FRONT_AND_BACK, presentation.mOutlineColour);
  return group.release();
}

// An absent function leaves the presentation's stored value in use, except the image function,
// which must be set. Runs once for each of the two geodes, so the functions are called twice.
osg::Geode* buildPresentedGeode(FramePresentation& presentation, const FramePtr& frame,
                                bool textured, UpdateImageCB* imageCallback) {
  osg::ref_ptr<osg::Image> image = presentation.mImageFunction(frame);
  if (presentation.mDepthFunction) presentation.mDepth = presentation.mDepthFunction(frame);
  if (presentation.mScaleFunction) presentation.mScale = presentation.mScaleFunction(frame);
  Region region;
  AlphaMap alphas;
  bool hasRegion = false;
  if (presentation.mRegionFunction) hasRegion = presentation.mRegionFunction(frame, region, alphas);
  bool mesh = false;
  int subdivisions = 0;
  if (presentation.mMeshFunction) mesh = presentation.mMeshFunction(frame, subdivisions);
  osg::ref_ptr<osg::Geode> geode =
      createFrameGeode(image.get(), textured, presentation.mDepth, presentation.mScale,
                       hasRegion ? &region : nullptr, imageCallback, hasRegion ? &alphas : nullptr,
                       mesh, subdivisions);
  // Also covers a null image, which is dereferenced further down.
  if (!geode) return nullptr;
  geode->setDataVariance(osg::Object::DYNAMIC);
  if (presentation.mOpacityFunction) {
    presentation.mOpacity = presentation.mOpacityFunction(frame);
    geode->setUpdateCallback(
        new UpdateOpacityCB(presentation.mImageFunction, presentation.mOpacityFunction, frame));
  }
  // Opaque frames blend by source alpha whatever their pixels: the scan of every pixel that
  // translucency takes is needed below 1 only.
  setUpFrameBlending(geode.get(), presentation.mOpacity,
                     presentation.mOpacity != 1.0f && image->isImageTranslucent());
  return geode.release();
}

// Null for a missing or empty image. The image callback sits on the geometry, leaving the geode's
// callback free for opacity.
osg::Geode* createFrameGeode(osg::Image* image, bool textured, float depth, float scale,
                             const Region* region, UpdateImageCB* imageCallback,
                             const AlphaMap* alphas, bool mesh, int subdivisions) {
  if (!image || image->s() <= 0 || image->t() <= 0) return nullptr;
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  osg::StateSet* state = geometry->getOrCreateStateSet();
  state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
  state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
  state->setTextureAttribute(0, new osg::TexEnv(osg::TexEnv::MODULATE));
  if (textured) {
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    // Keeps the image at its own size where the driver can; otherwise 1920 × 1080 would be
    // rescaled to 2048 × 1024.
    texture->setResizeNonPowerOfTwoHint(false);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP);
    state->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
  }
  // Vertices may be moved later, and a display list would go on drawing the old ones.
  geometry->setUseDisplayList(false);
  buildFrameGeometry(geometry.get(), textured, depth, scale, region, image, alphas,
                     mesh && textured, subdivisions);
  if (textured) setFrameTextureImage(geometry.get(), image);
  if (imageCallback) geometry->setUpdateCallback(imageCallback);
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(geometry.get());
  return geode.release();
}

// Can be called again on the same node: attributes already there are reused. Pixel alpha blends
// opaque frames and translucent images; constant alpha serves the rest.
void setUpFrameBlending(osg::Node* node, float opacity, bool translucent) {
  osg::StateSet* state = node->getOrCreateStateSet();
  state->setMode(GL_POLYGON_SMOOTH, osg::StateAttribute::OFF);
  state->setAttributeAndModes(new osg::Hint(GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE));
  // Drawn after opaque geometry and sorted back to front, as blending needs what lies behind to be
  // there already.
  state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
  osg::BlendFunc* blend = attributeOf<osg::BlendFunc>(state, osg::StateAttribute::BLENDFUNC);
  if (!blend) {
    blend = new osg::BlendFunc;
    state->setAttribute(blend);
  }
  state->setMode(GL_BLEND, osg::StateAttribute::ON);
  if (translucent || opacity == 1.0f) {
    blend->setFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return;
  }
  osg::BlendColor* colour = attributeOf<osg::BlendColor>(state, osg::StateAttribute::BLENDCOLOR);
  if (!colour) {
    colour = new osg::BlendColor;
    state->setAttribute(colour);
  }
  // Depth is tested but not written, so a see-through frame does not block what is drawn behind it
  // later.
  if (!attributeOf<osg::Depth>(state, osg::StateAttribute::DEPTH)) {
    state->setAttribute(new osg::Depth(osg::Depth::LESS, 0.0, 1.0, false));
  }
  // At opacity 0.25 the result is 0.25 of the frame plus 0.75 of what is behind it.
  blend->setFunction(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA,
                     GL_ONE_MINUS_CONSTANT_ALPHA);
  colour->setConstantColor(osg::Vec4(1.0f, 1.0f, 1.0f, opacity));
}

// Does nothing for untextured geometry, which has no texture on unit 0.
void setFrameTextureImage(osg::Drawable* geometry, const osg::ref_ptr<osg::Image>& image) {
  osg::StateSet* state = geometry->getStateSet();
  if (!state) return;
  auto* texture =
      dynamic_cast<osg::Texture2D*>(state->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
  if (!texture) return;
  texture->setImage(image.get());
  texture->setDataVariance(osg::Object::DYNAMIC);
  // Makes the next draw upload the new image, even one of another size.
  texture->dirtyTextureObject();
  texture->dirtyTextureParameters();
}

// The bits do not follow child order: 2 is the image, 1 the border, 4 the wireframe. Style 3 shows
// image and border; 0 shows none.
void applyDrawStyle(osg::Switch* drawSwitch, int style) {
  drawSwitch->setValue(0, (style & 2) != 0);
  drawSwitch->setValue(1, (style & 1) != 0);
  drawSwitch->setValue(2, (style & 4) != 0);
}

// Emission alone sets the line colour, as createOutlineGroup blackens the other terms. A group
// without a material is left alone.
void setOutlineEmission(osg::Group* outlineGroup, const osg::Vec4& colour) {
  if (auto* material =
          attributeOf<osg::Material>(outlineGroup->getStateSet(), osg::StateAttribute::MATERIAL)) {
    material->setEmission(osg::Material::FRONT_AND_BACK, colour);
  }
}

// Changes the existing attribute in place; a group that has none keeps its inherited width.
void setOutlineLineWidth(osg::Group* outlineGroup, float width) {
  if (auto* lineWidth =
          attributeOf<osg::LineWidth>(outlineGroup->getStateSet(), osg::StateAttribute::LINEWIDTH)) {
    lineWidth->setWidth(width);
  }
}

}  // namespace marquelle::app::views
