#pragma once

// The welcome window: four ways of getting started (sample projects, video tutorials and the forum
// on the maker's web site, and the user guide in the help window) and the choice whether it opens
// at start-up, kept in the settings under "ShowWelcomeOnStartup". A modal dialog that the main
// window makes on its stack and runs with exec(); its parent must be the main window. GUI thread
// only.

#include <QDialog>

class QEvent;

namespace marquelle::app {

class Ui_WelcomeDialog;

class WelcomeDialog : public QDialog {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "failed to initialise welcome dialog" when the parent is no
  // main window, "failed to connect welcome dialog signals" when a button cannot be connected.
  explicit WelcomeDialog(QWidget* parent);
  ~WelcomeDialog() override;

  // The stored choice; true when nothing is stored.
  static bool isShownOnStartup();

 public slots:
  void handleSampleProjects();
  void handleTutorials();
  void handleForum();
  void handleHelp();
  // Stores the check box's state, then closes the dialog as accepted. Other ways of closing it
  // (Escape, the window's close button) store nothing.
  void accept() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void openPage(const QString& page);

  Ui_WelcomeDialog* mUi;
};

}  // namespace marquelle::app
