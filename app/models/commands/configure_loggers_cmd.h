#pragma once

// Configure Diagnostics...: sets the levels of named loggers of the process-wide diagnostics
// tree while the program runs, undoably. Execution takes a snapshot of every registered logger's
// level first, then applies the requested levels; undo and redo exchange the requested levels
// with the snapshot and apply what is then requested, so each changed logger reports once on
// standard error per execution, undo or redo, and an unchanged one stays silent. A logger the
// request creates enters the snapshot as inheriting, which undo gives it back. Levels run from 0
// (inherit) to 8 (nothing); a request with another level, or an empty or non-ASCII name, is
// refused. It acts on no node. GUI thread only.

#include <map>

#include <QString>

#include "app/framework/command.h"

namespace marquelle::app::models::commands {

class ConfigureLoggersCmd : public framework::Command {
 public:
  using Levels = std::map<QString, int>;

  ConfigureLoggersCmd() = default;

  // Every requested name and level is one the logger tree takes.
  bool canExecute() override;
  // There is a snapshot to go back to.
  bool canUndo() override { return !mSnapshot.empty(); }
  // The state only; both maps empty.
  framework::CommandPtr clone() const override;
  // "Configure Diagnostics..."
  QString name() const override;
  // None: the command acts on no node.
  framework::BaseSubject* subject() const override { return nullptr; }
  int doExecute() override;
  // Throws "can't undo configure loggers" without a snapshot.
  int doUndo() override;

  void setLoggerLevels(const Levels& levels) { mRequested = levels; }
  const Levels& getLoggerLevels() const { return mRequested; }
  // The level of every registered logger now.
  static Levels getCurrentLevels();
  // Puts the requested levels in force now, outside the controller; neither map changes.
  void applyLoggerLevels() const;
  // Gives the named logger (created when missing) the level, with the console handler, reports
  // it on standard error and, for "core.ffmpeg.ffmpeg", sets FFmpeg's own level; nothing when
  // the logger has that level already. Throws "invalid logger name or level" for what
  // canExecute refuses.
  static void applyLoggerLevel(const Levels::value_type& entry);

 private:
  ConfigureLoggersCmd(const ConfigureLoggersCmd& other) : Command(other) {}

  Levels mRequested;
  Levels mSnapshot;
};

}  // namespace marquelle::app::models::commands
