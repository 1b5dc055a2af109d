/*
 * Answers qthelp addresses with the help engine's file data, whatever resource type is asked for,
 * and leaves other addresses to the base class.
 */
#include "app/help/help_browser.h"

#include <QHelpEngineCore>
#include <QUrl>

namespace marquelle::app::help {

HelpBrowser::HelpBrowser(QHelpEngineCore* helpEngine, QWidget* parent)
    : QTextBrowser(parent), mHelpEngine(helpEngine) {}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  if (mHelpEngine && name.scheme() == QLatin1String("qthelp")) {
    return QVariant(mHelpEngine->fileData(name));
  }
  return QTextBrowser::loadResource(type, name);
}

}  // namespace marquelle::app::help
