/*
 * Runs a modal dialog that edits diagnostic log levels per logger and keeps named sets of them in
 * an INI file in the home folder. Picking a group loads it through initialise(), which rebuilds
 * one combo box per logger; a user's choice comes back through the signal mapper into mLevels.
 * Three level maps drive the buttons: mLevels holds the edits, mSavedLevels what the group stores
 * and mCurrentLevels what was last in force. Saving writes mLevels to the settings, while applying
 * hands them to the command.
 */
#include "app/handlers/loggers_config_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QPushButton>

#include "ui_loggers_config_dialog.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "core/diagnostics/level.h"
#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"

namespace marquelle::app::handlers {

namespace {

namespace diagnostics = core::diagnostics;

const char kGroup[] = "logger settings";

// The combo box items, by level; not translated.
const char* const kLevelItems[] = {"(inherit)", "Finest Detail", "Fine Detail", "Detail", "Info",
                                   "Warn",      "Error",         "Severe",      "Off"};

// A name the logger tree can take: the command refuses any other, and the Apply button would
// throw with it.
bool isLoggerName(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name) {
    if (c.unicode() > 127) return false;
  }
  return true;
}

}  // namespace

// The command is not owned and may be null; Apply then does nothing. The settings object is a
// child of the dialog and goes with it.
LoggersConfigDialog::LoggersConfigDialog(models::commands::ConfigureLoggersCmd* command)
    : mUi(std::make_unique<Ui::LoggersConfigDialog>()),
      mCommand(command),
      mSettings(new QSettings(QDir::homePath() + QStringLiteral("/.marquelle"),
                              QSettings::IniFormat, this)) {
  using core::exception::Exception;
  if (!connect(&mMapper, &QSignalMapper::mappedString, this,
               &LoggersConfigDialog::setLoggerLevel)) {
    throw Exception("failed to connect loggers dialog signals");
  }
  mUi->setupUi(this);
  QComboBox* groups = mUi->comboBox;
  const bool connected =
      connect(groups, &QComboBox::currentIndexChanged, this,
              [this, groups](int index) { handleSelection(groups->itemText(index)); }) &&
      connect(groups, &QComboBox::editTextChanged, this, &LoggersConfigDialog::groupTextChanged) &&
      connect(mUi->saveButton, &QPushButton::clicked, this, &LoggersConfigDialog::handleSave) &&
      connect(mUi->buttonBox, &QDialogButtonBox::clicked, this,
              &LoggersConfigDialog::handleClicked) &&
      connect(mUi->deleteGroupButton, &QPushButton::clicked, this,
              &LoggersConfigDialog::handleDelete);
  if (!connected) throw Exception("failed to connect logger dialog signals");
  const QString apply = tr("Apply");
  for (QAbstractButton* button : mUi->buttonBox->buttons()) {
    // Button texts can carry a mnemonic marker, so "&Apply" must become "Apply" before the
    // comparison.
    if (button->text().remove(QLatin1Char('&')) == apply) {
      mApplyButton = button;
      break;
    }
  }
  if (!mApplyButton) throw Exception("failed to find apply button");
  // Must come after the Apply button is found, since a selection change ends in updateButtons(),
  // which dereferences it. Refilling leaves the levels unloaded, hence the explicit initialise().
  reloadGroups();
  initialise();
  updateButtons();
}

LoggersConfigDialog::~LoggersConfigDialog() = default;

QString LoggersConfigDialog::typedName() const { return mUi->comboBox->currentText().trimmed(); }

void LoggersConfigDialog::reloadGroups() {
  const bool refilling = mRefilling;
  // Clearing and filling the box emits index changes. Without this flag handleSelection() would
  // act on them and overwrite mGroupName, which is needed below to restore the selection.
  mRefilling = true;
  mSettings->beginGroup(QString::fromLatin1(kGroup));
  const QStringList names = mSettings->childGroups();
  mSettings->endGroup();
  mUi->comboBox->clear();
  mUi->comboBox->addItem(QString());
  mUi->comboBox->addItems(names);
  mRefilling = refilling;
  const int selected = mUi->comboBox->findText(mGroupName, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // The flag is already restored here, so an actual index change loads the group again.
  if (selected >= 0) mUi->comboBox->setCurrentIndex(selected);
}

void LoggersConfigDialog::initialise() {
  mUi->enableCheckBox->setChecked(diagnostics::isEnabled());
  mCurrentLevels = models::commands::ConfigureLoggersCmd::getCurrentLevels();
  mSavedLevels = readSelectedGroup();
  // A blank, unknown or empty group falls back to the levels in force. Unsaved edits in mLevels
  // are lost here.
  mLevels = mSavedLevels.empty() ? mCurrentLevels : mSavedLevels;
  buildLoggerList(mLevels);
}

// Also records the name in mGroupName, which updateSaveButton() later compares with the typed
// text.
LoggersConfigDialog::Levels LoggersConfigDialog::readSelectedGroup() {
  mGroupName = typedName();
  Levels levels;
  if (mGroupName.isEmpty()) return levels;
  mSettings->beginGroup(QString::fromLatin1(kGroup));
  if (mSettings->childGroups().contains(mGroupName)) {
    mSettings->beginGroup(mGroupName);
    for (const QString& name : mSettings->childKeys()) {
      // A stored name no logger can have is left out; an unknown level text reads as inherit.
      if (!isLoggerName(name)) continue;
      const std::string text = mSettings->value(name).toString().toStdString();
      levels[name] = diagnostics::levelFromName(text);
    }
    mSettings->endGroup();
  }
  mSettings->endGroup();
  return levels;
}

void LoggersConfigDialog::buildLoggerList(const Levels& levels) {
  QWidget* previous = mUi->scrollArea->widget();
  auto* list = new QWidget();
  list->setObjectName(QStringLiteral("loggerList"));
  auto* layout = new QFormLayout(list);
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
  if (previous) list->setGeometry(previous->geometry());
  for (const auto& [name, level] : levels) layout->addRow(name, makeLevelComboBox(name, level));
  // The scroll area deletes the previous list along with its combo boxes, which also drops their
  // mappings, so each name leads to its new box again.
  mUi->scrollArea->setWidget(list);
}

QComboBox* LoggersConfigDialog::makeLevelComboBox(const QString& name, int level) {
  auto* box = new QComboBox();
  box->setObjectName(name);
  for (const char* item : kLevelItems) box->addItem(QString::fromLatin1(item));
  if (!connect(box, &QComboBox::activated, &mMapper, qOverload<>(&QSignalMapper::map))) {
    throw core::exception::Exception("failed to connect logger config dialog combo box signals");
  }
  mMapper.setMapping(box, name);
  // The row number is the level itself: 5 shows "Warn". The activated signal comes only from user
  // action, so this call doesn't reach setLoggerLevel().
  box->setCurrentIndex(level);
  return box;
}

void LoggersConfigDialog::setLoggerLevel(const QString& name) {
  if (auto* box = qobject_cast<QComboBox*>(mMapper.mapping(name))) mLevels[name] = box->currentIndex();
  updateButtons();
}

void LoggersConfigDialog::updateSaveButton() {
  const QString name = typedName();
  // With "dev" loaded and unchanged, Save is off; typing "dev2" or changing a level turns it on.
  mUi->saveButton->setEnabled(!name.isEmpty() &&
                              (name != mGroupName || mSavedLevels.empty() || mSavedLevels != mLevels));
}

void LoggersConfigDialog::updateButtons() {
  updateSaveButton();
  mUi->deleteGroupButton->setEnabled(!typedName().isEmpty());
  mApplyButton->setEnabled(mLevels != mCurrentLevels);
}

void LoggersConfigDialog::groupTextChanged() { updateSaveButton(); }

void LoggersConfigDialog::handleSelection(const QString&) {
  if (mRefilling) return;
  initialise();
  updateButtons();
}

void LoggersConfigDialog::handleSave() {
  // A blank name would make saveGroup() write the levels directly under kGroup, where
  // readSelectedGroup() never looks for them.
  if (!typedName().isEmpty()) {
    saveGroup();
    reloadGroups();
  }
  updateSaveButton();
}

void LoggersConfigDialog::saveGroup() {
  mSettings->beginGroup(QString::fromLatin1(kGroup));
  const QString name = typedName();
  if (!name.isEmpty()) mSettings->beginGroup(name);
  for (const auto& [logger, level] : mLevels) {
    // Levels are stored as text, which readSelectedGroup() turns back into numbers with
    // levelFromName().
    mSettings->setValue(logger, QString::fromStdString(diagnostics::levelName(level)));
  }
  if (!name.isEmpty()) mSettings->endGroup();
  mSavedLevels = mLevels;
  mSettings->endGroup();
  mSettings->sync();
}

void LoggersConfigDialog::handleDelete() {
  const QString name = typedName();
  // This check protects the other groups: QSettings::remove() with an empty key deletes everything
  // in the current group, here all of kGroup.
  if (name.isEmpty()) return;
  mSettings->beginGroup(QString::fromLatin1(kGroup));
  mSettings->remove(name);
  mSettings->endGroup();
  reloadGroups();
}

void LoggersConfigDialog::handleClicked(QAbstractButton* button) {
  // The signal arrives for every button in the box; only Apply is handled here.
  if (button != mApplyButton || !mCommand) return;
  // apply() has to go first, as it gives the command the levels that applyLoggerLevels() then puts
  // to use.
  apply();
  mCommand->applyLoggerLevels();
  updateButtons();
}

void LoggersConfigDialog::apply() {
  diagnostics::setEnabled(mUi->enableCheckBox->isChecked());
  // Makes the edits the new baseline, so updateButtons() turns Apply off until a level differs
  // again.
  mCurrentLevels = mLevels;
  if (mCommand) mCommand->setLoggerLevels(mLevels);
  updateButtons();
}

// On acceptance the command holds the chosen levels, but applyLoggerLevels() is not called here. A
// false result doesn't undo earlier clicks on Apply.
bool configureDiagnostics(models::commands::ConfigureLoggersCmd* command) {
  LoggersConfigDialog dialog(command);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.apply();
  return true;
}

}  // namespace marquelle::app::handlers
