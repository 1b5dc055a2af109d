#pragma once

// The page view of the help window: a text browser that takes the pages, images and style sheets
// of "qthelp" addresses from the help collection and everything else the way QTextBrowser does.
// GUI thread only.

#include <QTextBrowser>
#include <QVariant>

class QHelpEngineCore;
class QUrl;
class QWidget;

namespace marquelle::app::help {

class HelpBrowser : public QTextBrowser {
 public:
  // The engine is not owned and may be null (then every address loads as in QTextBrowser).
  HelpBrowser(QHelpEngineCore* helpEngine, QWidget* parent);

  // A "qthelp" address the collection does not hold gives an empty byte array: an empty page.
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QHelpEngineCore* mHelpEngine;
};

}  // namespace marquelle::app::help
