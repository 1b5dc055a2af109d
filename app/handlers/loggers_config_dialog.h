#pragma once

// The diagnostics loggers dialog behind Configure Diagnostics: the diagnostics switch and a level
// for every logger of the logger tree, with named configurations of levels kept apart from the
// application's settings in the INI file ~/.marquelle (group "logger settings", one subgroup per
// configuration, one key per logger with the level's name as value). Apply puts the chosen levels
// in force at once; configureDiagnostics hands them to the command when the user accepts. GUI
// thread only.

#include <memory>

#include <QDialog>
#include <QSettings>
#include <QSignalMapper>
#include <QString>

#include "app/models/commands/configure_loggers_cmd.h"

class QAbstractButton;
class QComboBox;

namespace Ui {
class LoggersConfigDialog;
}

namespace marquelle::app::handlers {

class LoggersConfigDialog : public QDialog {
  Q_OBJECT

 public:
  // Logger name to level (0 inherit to 8 nothing), in the names' order.
  using Levels = models::commands::ConfigureLoggersCmd::Levels;

  // Throws core::exception::Exception "failed to connect loggers dialog signals", "failed to
  // connect logger dialog signals" or "failed to find apply button".
  explicit LoggersConfigDialog(models::commands::ConfigureLoggersCmd* command);
  ~LoggersConfigDialog() override;

  // Sets the diagnostics switch from the check box; the chosen levels become the levels in force
  // and the command's.
  void apply();

  const Levels& getLevels() const { return mLevels; }

 public slots:
  void setLoggerLevel(const QString& name);
  void handleSelection(const QString& text);
  void handleDelete();
  void handleSave();
  void handleClicked(QAbstractButton* button);
  void groupTextChanged();

 private:
  QString typedName() const;
  void reloadGroups();
  void initialise();
  Levels readSelectedGroup();
  void buildLoggerList(const Levels& levels);
  QComboBox* makeLevelComboBox(const QString& name, int level);
  void saveGroup();
  void updateSaveButton();
  void updateButtons();

  std::unique_ptr<Ui::LoggersConfigDialog> mUi;
  QSignalMapper mMapper;
  Levels mCurrentLevels;
  Levels mSavedLevels;
  Levels mLevels;
  models::commands::ConfigureLoggersCmd* mCommand;
  QSettings* mSettings;
  QAbstractButton* mApplyButton = nullptr;
  QString mGroupName;
  bool mRefilling = false;
};

// Runs the dialog modally; on acceptance sets the diagnostics switch, gives the command the
// chosen levels and returns true (the caller executes it). The configurations file is written
// when the dialog goes.
bool configureDiagnostics(models::commands::ConfigureLoggersCmd* command);

}  // namespace marquelle::app::handlers
