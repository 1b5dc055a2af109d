/*
 * Builds the lists of render methods from literals on each call and looks up one entry by its id.
 * Small helpers make the parameters and the entries, and the three list functions put them
 * together in display order. A lookup builds the whole list, scans it for the id and returns a
 * copy of the match, or a placeholder made from the id and count it was given. Nothing here keeps
 * a list between calls; the one stored object is the constant default background colour.
 */
#include "core/render/blend_strategies.h"

#include <string>

namespace marquelle::core::render {

namespace {

using utils::Parameter;
using utils::ParameterisedMethod;

// The value is passed twice, as the current value and as the default, so a fresh list starts at
// its defaults. The int arguments make all four values ints.
Parameter intParameter(const char* name, const char* description, int value, int minimum,
                       int maximum) {
  return Parameter(name, description, value, value, minimum, maximum);
}

// The double twin of intParameter. Its own name keeps the choice of type visible at the call,
// because a value stored as int does not compare equal to the same number stored as double.
Parameter realParameter(const char* name, const char* description, double value, double minimum,
                        double maximum) {
  return Parameter(name, description, value, value, minimum, maximum);
}

// Fills an entry field by field. The parameters come in by value and are moved on, and leaving
// them out gives a method with none.
ParameterisedMethod method(const char* name, int id, const char* description,
                           std::vector<Parameter> parameters = {}) {
  ParameterisedMethod result;
  result.mName = name;
  result.mId = id;
  result.mDescription = description;
  result.mParameters = std::move(parameters);
  return result;
}

// Used by Median and Mean. Each call returns a new object, so setting N for one method leaves the
// other at 5.
Parameter numberOfPixels() {
  return intParameter("Number of pixels", "the number of nearest pixels to consider", 5, 1, 100);
}

// Linear fade and Auto matte both take this one and outerDistance, in that order, so a changed
// default or limit here shows up in both methods.
Parameter innerDistance() {
  return intParameter("inner distance (pixels)",
                      "the distance inside the region edge at which blending is performed", 8, 1,
                      100);
}

Parameter outerDistance() {
  return intParameter("outer distance (pixels)",
                      "the distance outside the region edge over which blending is performed", 1,
                      1, 100);
}

// Returns a copy, because the callers pass a temporary list that is gone once they return. The
// count matters only when no entry matches: background id 5 with a count of 0 still gives Time
// Mean with its four parameters.
ParameterisedMethod find(const std::vector<ParameterisedMethod>& list, int id,
                         int parameterCount) {
  for (const ParameterisedMethod& entry : list) {
    if (entry.mId == id) return entry;
  }
  return makePlaceholderStrategy(id, parameterCount);
}

}  // namespace

// Position and id are different things here: the ids run 1, 2, 3, 5, 6, 4, so index 3 is Time Mean
// with id 5. Use the id to find a method. "Mean N" is written out instead of using
// numberOfPixels() because it has its own name and a minimum of 0, not 1.
std::vector<ParameterisedMethod> getBackgroundBlendStrategies() {
  return {
      method("Nearest frame", 1,
             "Colour is taken from the frame whose centre is nearest to the pixel being "
             "rendered."),
      method("Median", 2,
             "The pixel colour is the one that is closest to the mean colour from the N nearest "
             "frames.",
             {numberOfPixels()}),
      method("Mean", 3, "The colour is the mean value of the pixels from the N nearest frames.",
             {numberOfPixels()}),
      method("Time Mean", 5,
             "The colour is a combination of:\n"
             "a) the mean value of the pixels from the frames nearest in time to the frame being "
             "rendered.\n"
             "b) 'Mean' of the N geometrically nearest frames when there are too few frames from "
             "a)",
             {intParameter("Frames before", "the number of input frames before the current one",
                           10, 0, 127),
              intParameter("Frames after", "the number of input frames after the current one", 10,
                           0, 127),
              intParameter("Cue", "offset between input and output frame numbers", 0, -32768,
                           32767),
              intParameter("Mean N",
                           "the number of nearest pixels to consider for the mean colour", 5, 0,
                           100)}),
      method("Majority", 6,
             "The colour is the average value of the largest group of equivalent colours",
             {realParameter("Group distance",
                            "the maximum colour distance (0.0 - 1.0) between two colours for them "
                            "to be considered equivalent.",
                            0.15, 0.0, 1.0)}),
      method("Source Frame", 4,
             "'Source Frame' means take all pixels from the one source frame that has the same "
             "position in the source clip as the output frame.\n"
             "Note that this strategy ignores all regions: the original source frame is used "
             "unmodified. \n"
             "Only the camera move is different in the output clip.\n"
             "Use the 'No blending' foreground strategy."),
  };
}

// These ids are a separate series from the background ones: 4 is "None" here but "Source Frame"
// there. An id therefore means something only together with its list.
std::vector<ParameterisedMethod> getForegroundBlendStrategies() {
  return {
      method("No blending", 1,
             "'No Blending' means if a pixel falls within the foreground region, the pixel colour "
             "is set to the foreground colour.\n"
             "It has no parameters."),
      method("Linear fade", 2,
             "'Linear Fade' means the foreground and background colours are blended so that the "
             "foreground colour fades into the background colour around the edges of the "
             "region.\n"
             "Blending is done starting from the inner distance inside the region to the outer "
             "distance outside the region.",
             {innerDistance(), outerDistance()}),
      method("Auto matte", 3,
             "'Auto matte' means the foreground and background colours are compared and if they "
             "are very similar, the background colour is used. \n"
             "If they are very different, the foreground colour is used. \n"
             "If they are neither very similar nor very different, a blend of the two is used.",
             {realParameter("lower colour threshold (0-1)",
                            "the lower threshold colour distance between foreground and "
                            "background",
                            0.07, 0.0, 1.0),
              realParameter("upper colour threshold (0-1)",
                            "the upper threshold colour distance between foreground and "
                            "background",
                            0.15, 0.0, 1.0),
              innerDistance(), outerDistance()}),
      method("None", 4,
             "'None' means do not render any foreground.\n"
             "Note that when used in conjunction with the 'Source Frame' background strategy, "
             "foreground will be renderedas part of the background rendering, using the "
             "foreground from each input frame"),
  };
}

// Has the same name and id 4 as the background entry, but its description ends without the advice
// on the foreground strategy, so the two texts are kept apart.
std::vector<ParameterisedMethod> getSourceFrameStrategies() {
  return {
      method("Source Frame", 4,
             "'Source Frame' means take all pixels from the one source frame that has the same "
             "position in the source clip as the output frame.\n"
             "Note that this strategy ignores all regions: the original source frame is used "
             "unmodified.\n"
             "Only the camera move is different in the output clip."),
  };
}

ParameterisedMethod makePlaceholderStrategy(int id, int parameterCount) {
  ParameterisedMethod placeholder = method("unnamed", id, "");
  // Without this check a negative count would turn into a huge unsigned size in the cast below;
  // with it, -3 gives an empty parameter list.
  if (parameterCount > 0) {
    placeholder.mParameters.assign(static_cast<std::size_t>(parameterCount),
                                   Parameter("", "", false, false, false, false));
  }
  return placeholder;
}

// The list is built for this one lookup and dropped afterwards, so the caller owns the result and
// can change it freely.
ParameterisedMethod findBackgroundBlendStrategy(int id, int parameterCount) {
  return find(getBackgroundBlendStrategies(), id, parameterCount);
}

ParameterisedMethod findForegroundBlendStrategy(int id, int parameterCount) {
  return find(getForegroundBlendStrategies(), id, parameterCount);
}

// The colour is built once, on the first call, and handed out by value, so no caller can alter it
// for the next.
geometry::Point4<float> getDefaultBackground() {
  static const geometry::Point4<float> background(0.5f, 0.5f, 0.5f, 1.0f);
  return background;
}

}  // namespace marquelle::core::render
