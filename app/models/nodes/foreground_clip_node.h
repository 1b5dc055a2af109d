#pragma once

// ForegroundClipNode: the action of the source clip laid over the images of the complete
// background clip above it (its serving background clip: the nearest BackgroundClipNode among
// the node and its ancestors). A background file deleted since the background was rendered
// blocks only the renders that need its frame. There is no "Direct" path. Renders and
// everything else as RenderableNode; GUI thread only.

#include <memory>

#include "app/models/nodes/renderable_node.h"
#include "app/models/output/foreground_preview.h"
#include "app/models/output/output_clip_properties.h"

namespace marquelle::app::models {

class BackgroundClipNode;

class ForegroundClipNode : public RenderableNode {
 public:
  using Properties = ForegroundClipProperties;

  ForegroundClipNode();

  // As RenderableNode, and every background image the frames need is on disk.
  bool canRender(const OptionalFrames& frames = std::nullopt) override;
  // Throws an Exception with an empty message without a complete serving background clip.
  std::unique_ptr<OutputClipGenerator> createGenerator(const OptionalFrames& frames) override;
  const OutputClipProperties& getOutputClipProperties() const override { return mProperties; }
  OutputClipProperties& getOutputClipProperties() override { return mProperties; }

  const Properties& getProperties() const { return mProperties; }
  void setProperties(const Properties& properties);

  // The inputs of the properties dialog's preview, every frame flagged; none without a complete
  // serving background clip. Leaves the record alone.
  std::unique_ptr<ForegroundPreview> makeBackground();

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  // The serving background clip when it is complete, else null.
  BackgroundClipNode* completeBackground();
  // The background clip's images placed by its move.
  static std::shared_ptr<core::render::InputClip> makeBackgroundInput(BackgroundClipNode& background);

  Properties mProperties;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::ForegroundClipNode, 1)
