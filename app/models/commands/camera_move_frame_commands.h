#pragma once

// The commands that change the frame geometry of a camera: the output frame size of a virtual
// camera move, the focal lengths and rotations of its control frames, and the overall (mean)
// focal length of an analysed clip. Each is undone by exchange: the command holds the values to
// apply, and after a run the values it replaced, so undo and redo are the same step.
//
// The control-frame commands check every index and value of their map before they touch a
// control frame, so a bad entry changes nothing; a focal length that is not finite and above 0,
// a frame size below 1 and an overall focal length that is not finite and above 0 are refused by
// canExecute, so no view or dialog needs a guard of its own. Set Overall Focal Length refuses to run or undo while its
// analysis is busy: the analysis's end would overwrite the new results, and an undo would drop
// the rotations it stored meanwhile. GUI thread only; the nodes belong to their trees.

#include <map>
#include <memory>

#include "app/framework/command.h"
#include "app/models/commands/camera_move_commands.h"
#include "core/clip/analysis_results.h"
#include "core/geometry/quaternion.h"

namespace marquelle::app::models {
class AnalysisNodeImpl;
}

namespace marquelle::app::models::commands {

// "Camera Move Properties...": the move's frame width and height.
class SetFrameSizeCmd : public CameraMoveCommand<framework::Command> {
 public:
  using CameraMoveCommand::CameraMoveCommand;
  SetFrameSizeCmd(const SetFrameSizeCmd&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  // Set (both above 0: a frame of no pixels has no picture), and executable / executed.
  bool canExecute() override;
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  void setFrameSize(int width, int height);
  // The node's present size, not the command's.
  int getCurrentWidth() const;
  int getCurrentHeight() const;

 private:
  void exchange();

  int mWidth = -1;
  int mHeight = -1;
};

// What the focal-length and rotation commands share: a map from control-frame index to the value
// to apply, exchanged with the move's present values.
template <class Value>
class ControlFrameValuesCmd : public CameraMoveCommand<framework::Command> {
 public:
  using Values = std::map<int, Value>;
  using CameraMoveCommand::CameraMoveCommand;

  // Not empty, every value one the move takes, and executable / executed.
  bool canExecute() override;
  bool canUndo() override;
  // Throw, before any control frame changes, for an index outside the move or a value it does
  // not take.
  int doExecute() override;
  int doUndo() override;

  const Values& getValues() const { return mValues; }

 protected:
  ControlFrameValuesCmd(const ControlFrameValuesCmd&) = default;
  void setValues(const Values& values) { mValues = values; }
  void setValue(int index, const Value& value) { mValues = Values{{index, value}}; }

 private:
  // The message for an index outside the move, in the node's own words.
  virtual const char* invalidIndexMessage() const = 0;
  // Whether the move takes the value, and the node's words when it does not.
  virtual bool isValidValue(const Value&) const { return true; }
  virtual const char* invalidValueMessage() const { return ""; }
  bool hasValidValues() const;
  virtual Value read(int index) const = 0;
  virtual void write(int index, const Value& value) = 0;
  void exchange();

  Values mValues;
};

// "Set focal length": focal lengths of control frames.
class SetFocalLengthCmd : public ControlFrameValuesCmd<double> {
 public:
  using ControlFrameValuesCmd::ControlFrameValuesCmd;
  SetFocalLengthCmd(const SetFocalLengthCmd&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  void setFocalLengths(const Values& focalLengths) { setValues(focalLengths); }
  void setFocalLength(int index, double focalLength) { setValue(index, focalLength); }

 private:
  const char* invalidIndexMessage() const override;
  bool isValidValue(const double& focalLength) const override;
  const char* invalidValueMessage() const override;
  double read(int index) const override;
  void write(int index, const double& value) override;
};

// "Rotate frame": rotations of control frames; control frame 0 also moves the origin.
class RotateVirtualFrameCmd : public ControlFrameValuesCmd<core::geometry::Quaternion> {
 public:
  using ControlFrameValuesCmd::ControlFrameValuesCmd;
  RotateVirtualFrameCmd(const RotateVirtualFrameCmd&) = default;
  framework::CommandPtr clone() const override;
  QString name() const override;
  void setRotations(const Values& rotations) { setValues(rotations); }
  void setRotation(int index, const core::geometry::Quaternion& rotation) {
    setValue(index, rotation);
  }

 private:
  const char* invalidIndexMessage() const override;
  core::geometry::Quaternion read(int index) const override;
  void write(int index, const core::geometry::Quaternion& value) override;
};

extern template class ControlFrameValuesCmd<double>;
extern template class ControlFrameValuesCmd<core::geometry::Quaternion>;

// "Set Overall Focal Length": the analysis results rescaled to a new mean focal length. The first
// run computes them; undo and redo exchange them with the node's.
class SetOverallFocalLengthCmd : public framework::Command {
 public:
  explicit SetOverallFocalLengthCmd(AnalysisNodeImpl& node);
  // The same node, state and focal length; no results.
  framework::CommandPtr clone() const override;
  QString name() const override;
  framework::BaseSubject* subject() const override;
  // A focal length the analysis takes (finite and above 0), executable, and the node not busy.
  bool canExecute() override;
  // Executed, results kept, and the node not busy.
  bool canUndo() override;
  int doExecute() override;
  int doUndo() override;

  void setFocalLength(double focalLength) { mFocalLength = focalLength; }

 private:
  SetOverallFocalLengthCmd(const SetOverallFocalLengthCmd& other);

  AnalysisNodeImpl* mNode;
  double mFocalLength = 0.0;
  std::unique_ptr<core::clip::AnalysisResults> mAnalysisResults;
};

}  // namespace marquelle::app::models::commands
