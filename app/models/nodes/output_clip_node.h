#pragma once

// OutputClipNode: the source clip seen through the virtual camera of its camera move, by the
// "Source Frame" strategy or, with "Direct" (its method when new), what the on-screen renderer
// shows. It renders on its toolset's background colour and takes no children. Renders and
// everything else as RenderableNode; GUI thread only.

#include <vector>

#include "app/models/nodes/renderable_node.h"
#include "app/models/output/output_clip_properties.h"
#include "core/utils/parameterised_method.h"

namespace marquelle::app::models {

class OutputClipNode : public RenderableNode {
 public:
  using Properties = OutputClipNodeProperties;

  OutputClipNode();

  std::unique_ptr<OutputClipGenerator> createGenerator(const OptionalFrames& frames) override;
  const OutputClipProperties& getOutputClipProperties() const override { return mProperties; }
  OutputClipProperties& getOutputClipProperties() override { return mProperties; }

  const Properties& getProperties() const { return mProperties; }
  // Takes the record and prepares the clip; renders nothing, deletes nothing.
  void setProperties(const Properties& properties);
  // "Source Frame", then "Direct".
  std::vector<core::utils::ParameterisedMethod> getRenderMethods() const;

 private:
  // The archived form (app/models/persistence/archived_forms.cpp).
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  Properties mProperties;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::OutputClipNode, 1)
