#pragma once

// The about window: the program's logo, version and build label, and the credits of the
// libraries it uses with their licences. A fixed-size modal dialog that the main window makes on
// its stack and runs with exec(). GUI thread only.

#include <QDialog>
#include <QString>

class QEvent;

namespace marquelle::app {

class Ui_AboutDialog;

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent);
  ~AboutDialog() override;

  static QString version();
  // "Build number <n>: <revision> created on <date>", as fixed by the build.
  static QString buildLabel();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void setTexts();

  Ui_AboutDialog* mUi;
};

}  // namespace marquelle::app
