/*
 * Shows a help collection in a window that the constructor builds completely: it sets up the
 * engine, lays out navigation and page, connects them and restores the geometry. The start page
 * comes later, when the content model reports its contents and contentsReady opens it. Links from
 * the contents and the index lead to setSource on the one browser, whose history drives the Back
 * and Forward buttons. The geometry is saved at each resize and once more on destruction.
 */
#include "app/help/help_window.h"

#include <iostream>

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/help/help_browser.h"
#include "app/help/maker_site.h"
#include "core/exception/exception.h"

namespace marquelle::app::help {

namespace {

const char kSettingsGroup[] = "HelpWindow";
const char kGeometryKey[] = "WindowGeom";

}  // namespace

QUrl startPageUrl() {
  QUrl url;
  url.setScheme(QStringLiteral("qthelp"));
  url.setHost(QString::fromLatin1(kHelpNamespace));
  url.setPath(QStringLiteral("/documentation/index.html"));
  return url;
}

QUrl sampleProjectsUrl() {
  // The path added begins with a slash, so the site address must end without one.
  return QUrl(QString::fromLatin1(kMakerSiteAddress) +
              QStringLiteral("/downloads/sample-projects.html"));
}

// The engine is a child of the window, so Qt deletes it even when this constructor throws.
// ~HelpWindow does not run in that case, so its save is skipped.
HelpWindow::HelpWindow(const QString& collectionFile, const QString& title, QWidget* parent)
    : QWidget(parent), mHelpEngine(new QHelpEngine(collectionFile, this)) {
  using core::exception::Exception;
  setWindowTitle(title);
  // Connected before setupData so that warnings raised during the setup are printed too.
  connect(mHelpEngine, &QHelpEngineCore::warning, this, &HelpWindow::handleWarning);
  // Qt 6.4 sets up any file as a collection, bytes that are none included: one whose
  // documentation lacks the start page would give an empty window, so it counts as unloadable.
  if (!mHelpEngine->setupData() ||
      mHelpEngine->fileData(mHelpEngine->findFile(startPageUrl())).isEmpty()) {
    throw Exception("Unable to load application help collection " +
                    collectionFile.toStdString());
  }

  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  verticalLayout->addWidget(splitter);

  auto* navigation = new QSplitter(Qt::Vertical, splitter);
  QHelpContentWidget* contents = mHelpEngine->contentWidget();
  navigation->addWidget(contents);
  auto* indexPane = new QWidget(navigation);
  auto* indexLayout = new QVBoxLayout(indexPane);
  indexLayout->setContentsMargins(0, 0, 0, 0);
  auto* filter = new QLineEdit(indexPane);
  filter->setObjectName(QStringLiteral("indexFilter"));
  indexLayout->addWidget(filter);
  QHelpIndexWidget* index = mHelpEngine->indexWidget();
  indexLayout->addWidget(index);
  navigation->addWidget(indexPane);

  auto* pagePane = new QWidget(splitter);
  auto* pageLayout = new QVBoxLayout(pagePane);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout();
  auto* back = new QPushButton(tr("Back"), pagePane);
  back->setObjectName(QStringLiteral("backButton"));
  auto* forward = new QPushButton(tr("Forward"), pagePane);
  forward->setObjectName(QStringLiteral("forwardButton"));
  auto* home = new QPushButton(tr("Home"), pagePane);
  home->setObjectName(QStringLiteral("homeButton"));
  auto* samples = new QPushButton(tr("Sample Projects"), pagePane);
  samples->setObjectName(QStringLiteral("sampleProjectsButton"));
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addStretch();
  buttons->addWidget(home);
  buttons->addWidget(samples);
  pageLayout->addLayout(buttons);
  mBrowser = new HelpBrowser(mHelpEngine, splitter);
  mBrowser->setObjectName(QStringLiteral("helpBrowser"));
  // Adding the browser to this layout moves it from the splitter, its first parent, into pagePane.
  pageLayout->addWidget(mBrowser);
  // The splitter took both panes in as they were created; adding them again in this order fixes
  // navigation at index 0 and the page at index 1.
  splitter->addWidget(navigation);
  splitter->addWidget(pagePane);
  // Index 1 is the page, which takes the extra width when the window grows.
  splitter->setStretchFactor(1, 1);
  // Contents that arrive later are not covered by this call, so contentsReady repeats it.
  contents->expandToDepth(0);

  // QHelpIndexWidget::filterIndices has a second, defaulted argument.
  connect(filter, &QLineEdit::textChanged, index,
          [index](const QString& text) { index->filterIndices(text); });

  // The chain stops at the first connection that fails, and the exception below then ends the
  // construction.
  const bool engineConnected =
      connect(contents, &QHelpContentWidget::linkActivated, mBrowser,
              [this](const QUrl& link) { mBrowser->setSource(link); }) &&
      // showLink is private: only the signature-based form reaches it.
      connect(contents, SIGNAL(clicked(QModelIndex)), contents, SLOT(showLink(QModelIndex))) &&
      connect(index, &QHelpIndexWidget::documentActivated, mBrowser,
              [this](const QHelpLink& document, const QString&) {
                mBrowser->setSource(document.url);
              }) &&
      // A keyword of several pages opens the first of them.
      connect(index, &QHelpIndexWidget::documentsActivated, mBrowser,
              [this](const QList<QHelpLink>& documents, const QString&) {
                if (!documents.isEmpty()) mBrowser->setSource(documents.first().url);
              }) &&
      connect(mHelpEngine->contentModel(), &QHelpContentModel::contentsCreated, this,
              &HelpWindow::contentsReady);
  if (!engineConnected) throw Exception("failed to connect help window engine signals");

  restoreSettings();

  // The signals connected below report later changes, so the starting state has to be read here.
  back->setEnabled(mBrowser->isBackwardAvailable());
  forward->setEnabled(mBrowser->isForwardAvailable());
  // QTextBrowser::home goes to the first document of the history; Home leads to the start page
  // because contentsReady opens that one first.
  const bool buttonsConnected =
      connect(mBrowser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled) &&
      connect(mBrowser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled) &&
      connect(forward, &QPushButton::clicked, mBrowser, &QTextBrowser::forward) &&
      connect(back, &QPushButton::clicked, mBrowser, &QTextBrowser::backward) &&
      connect(home, &QPushButton::clicked, mBrowser, &QTextBrowser::home) &&
      connect(samples, &QPushButton::clicked, this, &HelpWindow::sampleProjects);
  if (!buttonsConnected) throw Exception("failed to connect help window button signals");
}

// A move without a resize is not saved by resizeEvent, so the last position is kept here, while
// the widget still exists.
HelpWindow::~HelpWindow() { saveSettings(); }

// findFile has a page to find, since the constructor refused a collection without one. Each run of
// this slot takes the browser back to the start page.
void HelpWindow::contentsReady() {
  mHelpEngine->contentWidget()->expandToDepth(0);
  mBrowser->setSource(mHelpEngine->findFile(startPageUrl()));
}

void HelpWindow::handleWarning(const QString& message) {
  std::cout << "Help Warning " << message.toLatin1().constData() << std::endl;
}

void HelpWindow::sampleProjects() { QDesktopServices::openUrl(sampleProjectsUrl()); }

void HelpWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Saving here keeps the chosen size even if the window is never destroyed in an orderly way.
  saveSettings();
}

void HelpWindow::saveSettings() {
  QSettings settings;
  settings.beginGroup(QString::fromLatin1(kSettingsGroup));
  settings.setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
  settings.endGroup();
}

void HelpWindow::restoreSettings() {
  QSettings settings;
  settings.beginGroup(QString::fromLatin1(kSettingsGroup));
  // restoreGeometry returns false for a missing value, which reads as an empty array, and for data
  // it cannot use, so both cases get the default size.
  if (!restoreGeometry(settings.value(QString::fromLatin1(kGeometryKey)).toByteArray())) {
    // The first time: the pages are read beside the contents, in a good part of the screen.
    const QRect available = screen()->availableGeometry();
    // Multiplying first keeps the integer division from giving zero: an available area of 1920 by
    // 1080 gives 1152 by 810.
    resize(available.width() * 3 / 5, available.height() * 3 / 4);
  }
  settings.endGroup();
}

}  // namespace marquelle::app::help
