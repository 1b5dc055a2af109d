#pragma once

// The documentation viewer: a top-level window over a Qt help collection, with the collection's
// contents above its keyword index (with a filter field) on the left and the page, with Back,
// Forward, Home and Sample Projects buttons, on the right. The main window makes one at start-up
// and keeps it hidden until help is asked for. The window keeps its geometry in the settings
// (group "HelpWindow", key "WindowGeom"; without one it first takes three fifths of the screen's
// width and three quarters of its height) and writes the engine's warnings to standard output.
// GUI thread only.

#include <QString>
#include <QUrl>
#include <QWidget>

class QHelpEngine;
class QResizeEvent;

namespace marquelle::app::help {

class HelpBrowser;

// The help namespace of the program's documentation (help/marquelle.qhp names the same).
inline constexpr char kHelpNamespace[] = "example.brenwick-labs.marquelle.1.0";

// qthelp://<namespace>/documentation/index.html
QUrl startPageUrl();

// The maker's page of sample projects, opened in the desktop's browser.
QUrl sampleProjectsUrl();

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "Unable to load application help collection <path>" when
  // the collection cannot be set up or holds no start page, and "failed to connect help window engine signals" or
  // "failed to connect help window button signals" when a connection fails.
  HelpWindow(const QString& collectionFile, const QString& title, QWidget* parent = nullptr);
  ~HelpWindow() override;

  QHelpEngine* getHelpEngine() const { return mHelpEngine; }

 public slots:
  void contentsReady();
  void handleWarning(const QString& message);
  void sampleProjects();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void saveSettings();
  void restoreSettings();

  QHelpEngine* mHelpEngine;
  HelpBrowser* mBrowser = nullptr;
};

}  // namespace marquelle::app::help
