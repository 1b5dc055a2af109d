#pragma once

// Catches, while it lives, the addresses of one scheme that the code under test hands to the
// desktop's browser (QDesktopServices::openUrl), so that a test reads them and no browser starts.
// List the header among the test's sources: moc must see it. GUI thread only.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace marquelle::testing {

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  explicit UrlCatcher(const QString& scheme = QStringLiteral("https")) : mScheme(scheme) {
    QDesktopServices::setUrlHandler(mScheme, this, "openUrl");
  }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(mScheme); }

  const QList<QUrl>& urls() const { return mUrls; }

 public slots:
  void openUrl(const QUrl& url) { mUrls.append(url); }

 private:
  QString mScheme;
  QList<QUrl> mUrls;
};

}  // namespace marquelle::testing
