#pragma once

// BackgroundClipNode: the panorama plate of its camera move, blended from the scene's source
// frames by a background strategy (or, with "Direct", what the on-screen renderer shows). It
// renders on the 3-D views' background colour, not its toolset's. Once complete it takes
// foreground clips, which lay the action over its images. Renders and everything else as
// RenderableNode; GUI thread only.

#include <vector>

#include "app/models/nodes/renderable_node.h"
#include "app/models/output/output_clip_properties.h"
#include "core/utils/parameterised_method.h"

namespace marquelle::app::models {

class BackgroundClipNode : public RenderableNode {
 public:
  using Properties = BackgroundClipProperties;

  BackgroundClipNode();

  // Foreground clips, while complete.
  bool canAttach(const framework::BaseNodePtr& child) override;
  std::unique_ptr<OutputClipGenerator> createGenerator(const OptionalFrames& frames) override;
  const OutputClipProperties& getOutputClipProperties() const override { return mProperties; }
  OutputClipProperties& getOutputClipProperties() override { return mProperties; }

  const Properties& getProperties() const { return mProperties; }
  // Takes the record and prepares the clip; renders nothing, deletes nothing.
  void setProperties(const Properties& properties);
  // The background strategies, then "Direct".
  std::vector<core::utils::ParameterisedMethod> getRenderMethods() const;

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  Properties mProperties;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::BackgroundClipNode, 1)
