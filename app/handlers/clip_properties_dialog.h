#pragma once

// The properties dialogs of the three renderable clip nodes (output, background and foreground
// clips): where the rendered frames go (images directory, file prefix, image type, and whether
// existing files there are deleted first), the render method and its parameters, the colour
// sampling and the renderer's performance settings. One class template over the node kind holds
// it all; moc takes no templates, so each kind's dialog is a thin class with the slots. The
// foreground dialog adds a preview of a blended frame (foreground_clip_properties_dialog.h).
//
// OK checks before it changes anything: files that would be deleted are counted as gone when it
// looks for rendered images already under the chosen names, and the files are deleted only once
// the dialog will close. The clip's own source images are never deleted. GUI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "app/models/commands/output_clip_commands.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/output/output_clip_properties.h"
#include "core/exception/exception.h"
#include "core/utils/parameterised_method.h"

class QStackedWidget;

namespace Ui {
class OutputClipProperties;
}

namespace marquelle::app::handlers {

class ClipPropertiesDialogBase {};

template <class Node>
class ClipPropertiesDialog : public ClipPropertiesDialogBase, public QDialog {
 public:
  using Properties = typename Node::Properties;

  ClipPropertiesDialog(const Properties& properties, Node* node);
  ~ClipPropertiesDialog() override;

  // The widgets into the record: location (the pattern fitted to the camera move's frame
  // count), method with its parameters, sampling and performance.
  void unload(Properties& properties) const;
  // "CurrentIndex" and "Preview" in the kind's group, after an accepted dialog.
  void saveSettings() const;
  const QString& getSettingsGroup() const { return mSettingsGroup; }

  void accept() override;

 protected:
  void unloadLocation(models::OutputClipProperties& properties) const;
  void unloadStrategy(core::utils::ParameterisedMethod& strategy) const;
  void selectDirectory();
  // Shows the method's page; false when the index is none.
  bool showStrategyPage(int index);
  void enablePages(bool enabled);

  std::unique_ptr<Ui::OutputClipProperties> mUi;
  Properties mProperties;
  std::vector<core::utils::ParameterisedMethod> mRenderMethods;
  QStackedWidget* mParamsStack = nullptr;
  QString mSettingsGroup;
  bool mPreview = false;
  Node* mNode;
  std::vector<QWidget*> mParamWidgets;
  QString mProjectDirectory;
  QString mSourceDirectory;

 private:
  void load();
  void setLocationState();
  void restoreSettings();
  // The names the chosen deletion removes; empty when none is chosen.
  std::vector<std::string> listFilesToDelete(bool& all) const;
  bool confirmDeletion(const std::vector<std::string>& names, bool all);
  bool imagesExist(const std::vector<std::string>& goingToBeDeleted) const;
};

extern template class ClipPropertiesDialog<models::OutputClipNode>;
extern template class ClipPropertiesDialog<models::BackgroundClipNode>;
extern template class ClipPropertiesDialog<models::ForegroundClipNode>;

class OutputClipPropertiesDialog : public ClipPropertiesDialog<models::OutputClipNode> {
  Q_OBJECT

 public:
  OutputClipPropertiesDialog(const Properties& properties, models::OutputClipNode* node);

 public slots:
  void selectOutputClipDirectory();
  void strategySelected(int index);
};

class BackgroundClipPropertiesDialog : public ClipPropertiesDialog<models::BackgroundClipNode> {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "background clip properties dialog failed to initialise
  // signals".
  BackgroundClipPropertiesDialog(const Properties& properties, models::BackgroundClipNode* node);

 public slots:
  void selectOutputClipDirectory();
  void strategySelected(int index);
};

// Shows the kind's dialog for the command's node; on OK the command gets the edited record.
template <class Dialog, class Node>
bool runClipPropertiesDialog(models::commands::SetOutputClipPropertiesCmd<Node>* command) {
  Node* node = command ? dynamic_cast<Node*>(command->subject()) : nullptr;
  core::exception::throwUnless(node != nullptr,
                               "failed to get clip node from set output clip properties command");
  typename Node::Properties properties = node->getProperties();
  Dialog dialog(properties, node);
  command->setProperties(properties);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.unload(properties);
  command->setProperties(properties);
  dialog.saveSettings();
  return true;
}

// The entry points of the main command handler: true when the user accepted; the command then
// holds the edited record (undoable only when it differs from the node's). Throw
// core::exception::Exception "failed to get clip node from set output clip properties command"
// for a command without its node.
bool setOutputClipProperties(models::commands::SetOutputClipPropertiesCmd<models::OutputClipNode>* command);
bool setBackgroundClipProperties(
    models::commands::SetOutputClipPropertiesCmd<models::BackgroundClipNode>* command);
bool setForegroundClipProperties(
    models::commands::SetOutputClipPropertiesCmd<models::ForegroundClipNode>* command);

}  // namespace marquelle::app::handlers
