#pragma once

// The properties records of the output-clip nodes: where a clip's rendered images are written
// (mFilename, a directory), how their files are named (mImageFileSpec, a printf-style pattern
// whose number is the frame position plus 1) and, per node kind, how the frames are rendered.
// The clip-properties dialog edits them and the set-properties command keeps and swaps them,
// counting an edit as a change only when operator!= says so; its comparison is therefore part of
// what undo sees. Plain values: copied member by member, owned by one thread at a time.
//
// Background and output clips render with a BackgroundToolset; their method may instead be
// "Direct" (id 7, no core strategy has it), which renders through the on-screen renderer and
// leaves the sampling and performance settings unused but kept.

#include <string>
#include <vector>

#include "core/render/toolset.h"
#include "core/utils/parameterised_method.h"
#include "core/utils/pathname.h"

namespace marquelle::app::models {

class OutputClipProperties {
 public:
  // The empty directory and "%04d.tif".
  OutputClipProperties();

  // The parts the dialogs show; "" when mImageFileSpec is no pattern. The extension comes
  // without its dot.
  std::string getPrefix() const;
  std::string getExtension() const;
  // Rebuild the pattern around its own number field and suffix; a spec that is no pattern stays
  // as it is. An extension without a leading '.' gets one; "" leaves the pattern ending in '.'.
  void setPrefix(const std::string& prefix);
  void setExtension(const std::string& extension);

  core::utils::Pathname mFilename;
  std::string mImageFileSpec;
};

// Whether spec can name the files of a render: a sequence pattern without directory part or
// wildcard that the number formatter takes ("%s.tif", "%n%04d.tif", "../%04d.tif" cannot). The
// one check of both the render test and the properties commands, since a project file or a
// dialog may hold any text here.
bool isRenderableImageFileSpec(const std::string& spec);

// The records of the two kinds that render with a BackgroundToolset.
class BackgroundToolsetProperties : public OutputClipProperties {
 public:
  // Whether the method is "Direct" (id 7): rendered through the on-screen renderer.
  bool isDirect() const;

  core::render::BackgroundToolset mToolset;

 protected:
  BackgroundToolsetProperties() = default;
  explicit BackgroundToolsetProperties(const core::render::BackgroundToolset& toolset)
      : mToolset(toolset) {}
};

// A background clip starts with the first background strategy ("Nearest frame").
class BackgroundClipProperties : public BackgroundToolsetProperties {
 public:
  BackgroundClipProperties() = default;
  explicit BackgroundClipProperties(const core::render::BackgroundToolset& toolset)
      : BackgroundToolsetProperties(toolset) {}
};

// An output clip starts with "Direct".
class OutputClipNodeProperties : public BackgroundToolsetProperties {
 public:
  OutputClipNodeProperties();
  // The toolset as given, method included.
  explicit OutputClipNodeProperties(const core::render::BackgroundToolset& toolset)
      : BackgroundToolsetProperties(toolset) {}
};

// A foreground clip starts with the placeholder method "unnamed", id 0.
class ForegroundClipProperties : public OutputClipProperties {
 public:
  ForegroundClipProperties() = default;
  explicit ForegroundClipProperties(const core::render::ForegroundToolset& toolset)
      : mToolset(toolset) {}

  core::render::ForegroundToolset mToolset;
};

// Equal when the directories are the same text, both specs are patterns with the same prefix,
// suffix and extension (zero flag and width aside: a spec that is no pattern equals nothing, not
// even itself), the sampling and performance settings are equal, the background colours have the
// same bytes (so -0.0 differs from 0), and the methods have the same name, id and parameter
// values of the same kinds (integer 5 differs from real 5.0). Descriptions and parameter labels
// and limits are not compared.
bool operator==(const BackgroundToolsetProperties& a, const BackgroundToolsetProperties& b);
bool operator!=(const BackgroundToolsetProperties& a, const BackgroundToolsetProperties& b);
bool operator==(const ForegroundClipProperties& a, const ForegroundClipProperties& b);
bool operator!=(const ForegroundClipProperties& a, const ForegroundClipProperties& b);

constexpr int kDirectRenderMethodId = 7;
// "Direct", id 7, no parameters, with the text the dialog shows.
core::utils::ParameterisedMethod makeDirectRenderMethod();

// The methods the clip-properties dialog offers: every background strategy, then "Direct"; and
// "Source Frame", then "Direct".
std::vector<core::utils::ParameterisedMethod> getBackgroundClipRenderMethods();
std::vector<core::utils::ParameterisedMethod> getOutputClipRenderMethods();

}  // namespace marquelle::app::models
