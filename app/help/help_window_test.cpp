// The help window on the collection the build made, in a real window on Xvfb.

#include "app/help/help_window.h"

#include <fstream>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app/help/help_browser.h"
#include "app/help/maker_site.h"
#include "core/exception/exception.h"
#include "testing/display.h"
#include "testing/stream_capture.h"
#include "testing/temporary_directory.h"
#include "testing/url_catcher.h"

namespace marquelle::app::help {
namespace {

// The directory macro must be a string literal, because it is joined to the file name at compile
// time.
const QString kCollection = QStringLiteral(MARQUELLE_HELP_DIR "/marquelle.qhc");
const QString kDocumentation = QStringLiteral(MARQUELLE_HELP_DIR "/marquelle.qch");

// Each test keeps its settings in a directory of its own.
class HelpWindowTest : public ::testing::Test {
 protected:
  // The window creates its QSettings without arguments, so these names and this path decide where
  // it reads and writes. They have to be set before a test makes a window, or its geometry would
  // come from outside the test's own directory.
  void SetUp() override {
    QCoreApplication::setOrganizationName(QStringLiteral("Brenwick Labs"));
    QCoreApplication::setApplicationName(QStringLiteral("Marquelle 1"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(mSettingsDir.path().string()));
  }

  // A shown window whose start page has been opened.
  std::unique_ptr<HelpWindow> openWindow() {
    auto window = std::make_unique<HelpWindow>(kCollection, QStringLiteral("Marquelle Help"));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The source stays empty until the engine has created its contents and contentsReady has run,
    // so the test waits up to ten seconds. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser(*window).source().isEmpty(); }, 10000));
    return window;
  }

  // The children are found by the object names set in HelpWindow's constructor. The result is
  // dereferenced unchecked, so a name changed there has to change here and in the callers of
  // button too.
  static HelpBrowser& browser(const HelpWindow& window) {
    return *window.findChild<HelpBrowser*>(QStringLiteral("helpBrowser"));
  }
  static QPushButton& button(const HelpWindow& window, const char* name) {
    return *window.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Clicks the first link whose text is the given one, where the browser shows it.
  static void clickLink(HelpBrowser& view, const QString& text) {
    // find gives the first occurrence in the whole document, so the text must not appear earlier
    // outside the link. The ASSERT leaves this helper, not the calling test.
    QTextCursor found = view.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(view.document());
    // One character in, the cursor's rectangle lies within the link text and not at its edge.
    // cursorRect uses viewport coordinates, which is why the click goes to the viewport.
    inside.setPosition(found.selectionStart() + 1);
    const QPoint at = view.cursorRect(inside).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  void saveGrab(HelpWindow& window, const std::string& label) {
    // Pending layout and paint events are handled first, so the picture shows the current state.
    QCoreApplication::processEvents();
    EXPECT_FALSE(testing::saveScreenshot(window.grab().toImage(), label).empty());
  }

  // As a fixture member it outlives the windows local to a test body, so the save in ~HelpWindow
  // still finds the directory.
  testing::TemporaryDirectory mSettingsDir;
};

TEST_F(HelpWindowTest, TheBuildMadeACollectionThatRegistersTheProgramsDocumentation) {
  ASSERT_TRUE(QFile::exists(kCollection));
  ASSERT_TRUE(QFile::exists(kDocumentation));
  QHelpEngineCore engine(kCollection);
  ASSERT_TRUE(engine.setupData());
  // Comparing the whole list also fails when a second documentation is registered.
  EXPECT_EQ(engine.registeredDocumentations(), QStringList{QString::fromLatin1(kHelpNamespace)});
  EXPECT_FALSE(engine.fileData(startPageUrl()).isEmpty());
}

TEST_F(HelpWindowTest, OpensOnTheStartPageWithBackAndForwardOffUntilALinkIsFollowed) {
  auto window = openWindow();
  HelpBrowser& view = browser(*window);
  // The address is spelled out instead of taken from startPageUrl, so a change of namespace or
  // path there shows up here.
  EXPECT_EQ(view.source().toString().toStdString(),
            "qthelp://example.brenwick-labs.marquelle.1.0/documentation/index.html");
  EXPECT_EQ(view.documentTitle(), QStringLiteral("Marquelle User Guide"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Marquelle Help"));
  EXPECT_FALSE(button(*window, "backButton").isEnabled());
  EXPECT_FALSE(button(*window, "forwardButton").isEnabled());
  // The contents open on their top level: the guide's pages are listed under it.
  QHelpContentWidget* contents = window->getHelpEngine()->contentWidget();
  // Row 0 is the guide; expandToDepth(0) opens this top level and leaves deeper ones closed.
  EXPECT_TRUE(contents->isExpanded(contents->model()->index(0, 0)));
  saveGrab(*window, "start_page");

  clickLink(view, QStringLiteral("Import a movie"));
  // The click is handled through the browser's own link handling, and the title is checked once
  // the new page is the source.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.source().path().endsWith("importing.html"); }, 5000));
  EXPECT_EQ(view.documentTitle(), QStringLiteral("Importing movies"));
  EXPECT_TRUE(button(*window, "backButton").isEnabled());
  // Forward stays off because a newly followed link has nothing after it in the history; going
  // back below is what turns it on.
  EXPECT_FALSE(button(*window, "forwardButton").isEnabled());
  saveGrab(*window, "followed_link");

  QTest::mouseClick(&button(*window, "backButton"), Qt::LeftButton);
  EXPECT_TRUE(view.source().path().endsWith("index.html"));
  EXPECT_TRUE(button(*window, "forwardButton").isEnabled());
  QTest::mouseClick(&button(*window, "forwardButton"), Qt::LeftButton);
  EXPECT_TRUE(view.source().path().endsWith("importing.html"));
  QTest::mouseClick(&button(*window, "homeButton"), Qt::LeftButton);
  EXPECT_TRUE(view.source().path().endsWith("index.html"));
}

TEST_F(HelpWindowTest, OneClickOnAContentsEntryOpensItsPage) {
  auto window = openWindow();
  QHelpContentWidget* contents = window->getHelpEngine()->contentWidget();
  const QModelIndex guide = contents->model()->index(0, 0);
  QModelIndex diagnostics;
  // The entry is looked up by its text, so the order of the guide's pages may change without
  // breaking the test.
  for (int row = 0; row < contents->model()->rowCount(guide); ++row) {
    const QModelIndex entry = contents->model()->index(row, 0, guide);
    if (entry.data().toString() == QStringLiteral("Diagnostics")) diagnostics = entry;
  }
  // The index stays invalid when no entry has that title, and a click would then hit nothing
  // useful.
  ASSERT_TRUE(diagnostics.isValid());
  // visualRect is a place in the viewport, so the entry has to be scrolled into view before it can
  // be clicked.
  contents->scrollTo(diagnostics);
  // A single click tests the connection from clicked to showLink, which does not depend on whether
  // the desktop activates items by one click or two.
  QTest::mouseClick(contents->viewport(), Qt::LeftButton, Qt::NoModifier,
                    contents->visualRect(diagnostics).center());
  EXPECT_TRUE(browser(*window).source().path().endsWith("diagnostics.html"));
  EXPECT_EQ(browser(*window).documentTitle(), QStringLiteral("Diagnostics"));
  saveGrab(*window, "contents_entry");
}

TEST_F(HelpWindowTest, TheFilterNarrowsTheIndexAtEachKeyAndAnEntryOpensItsPage) {
  auto window = openWindow();
  QHelpIndexWidget* index = window->getHelpEngine()->indexWidget();
  // The index is filled apart from the window's construction; counting before it has rows would
  // give nothing to compare with.
  ASSERT_TRUE(QTest::qWaitFor([&] { return index->model()->rowCount() > 0; }, 10000));
  auto* filter = window->findChild<QLineEdit*>(QStringLiteral("indexFilter"));
  ASSERT_NE(filter, nullptr);
  const int all = index->model()->rowCount();
  // The count depends on the keywords in the built documentation, so adding or removing one there
  // changes it.
  EXPECT_EQ(all, 33);
  const QString typed = QStringLiteral("camera m");
  // Each key narrows the list to the keywords that hold the text typed so far.
  std::vector<int> counts;
  // The eight keys go in one at a time, and the rows are read after each, so a filter that acted
  // just on the finished text would fail.
  for (int i = 0; i < typed.size(); ++i) {
    QTest::keyClick(filter, typed.at(i).toLatin1());
    const QString sofar = typed.left(i + 1);
    const int rows = index->model()->rowCount();
    counts.push_back(rows);
    for (int row = 0; row < rows; ++row) {
      EXPECT_TRUE(index->model()->index(row, 0).data().toString().contains(sofar, Qt::CaseInsensitive))
          << sofar.toStdString();
    }
  }
  // The first letter alone must already remove entries, or the checks above could pass with a list
  // that never narrows at that key.
  EXPECT_LT(counts.front(), all);
  // Read backwards, the counts must rise or stay equal, so no key may lengthen the list: 9, 4, 4,
  // 2 would pass and 4, 9, 2 would not.
  EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
  EXPECT_EQ(counts.back(), 2);  // "camera move" and "camera move properties"
  saveGrab(*window, "filtered_index");

  const QModelIndex first = index->model()->index(0, 0);
  index->setCurrentIndex(first);
  // Activation takes the index widget's own path to the browser, whether the keyword has one page
  // or several.
  index->activateCurrentItem();
  EXPECT_TRUE(browser(*window).source().path().endsWith("scenes.html"));
}

TEST_F(HelpWindowTest, PagesTakeTheirImagesFromTheCollectionAndMissingFilesShowEmpty) {
  auto window = openWindow();
  HelpBrowser& view = browser(*window);
  // Resolved against the start page, the relative address becomes documentation/images/road.png in
  // the same namespace, as it would for an image named in that page.
  QUrl image = startPageUrl().resolved(QUrl(QStringLiteral("images/road.png")));
  const QVariant data = view.loadResource(QTextDocument::ImageResource, image);
  QImage picture;
  // Decoding proves that the bytes are a real picture; an empty answer from the engine would fail
  // here.
  ASSERT_TRUE(picture.loadFromData(data.toByteArray()));
  EXPECT_EQ(picture.size(), QSize(640, 120));
  // The start page shows it: the document holds the decoded image under its address.
  EXPECT_FALSE(view.document()->resource(QTextDocument::ImageResource, image).isNull());

  // Another scheme loads as QTextBrowser loads it.
  testing::TemporaryDirectory dir;
  const std::string page = dir.write("plain.html", "<html><body>outside page</body></html>");
  const QVariant outside = view.loadResource(
      QTextDocument::HtmlResource, QUrl::fromLocalFile(QString::fromStdString(page)));
  EXPECT_TRUE(outside.toByteArray().contains("outside page"));

  const QUrl missing = startPageUrl().resolved(QUrl(QStringLiteral("missing.html")));
  // A missing file gives an empty array, and opening it must replace the page shown before with a
  // blank one.
  EXPECT_TRUE(view.loadResource(QTextDocument::HtmlResource, missing).toByteArray().isEmpty());
  view.setSource(missing);
  EXPECT_TRUE(view.toPlainText().trimmed().isEmpty());
  saveGrab(*window, "missing_page");
}

// The first window reads its pages in a good share of the screen; later ones keep what the user
// chose.
TEST_F(HelpWindowTest, TheFirstSizeIsAShareOfTheScreenAndTheChosenGeometrySurvivesARestart) {
  // Kept outside the block so that the second window can be compared with the first after that one
  // is gone.
  QSize defaultSize;
  {
    auto window = openWindow();
    defaultSize = window->size();
    const QRect available = window->screen()->availableGeometry();
    // The limits are looser than the exact shares: on 1000 by 800 the window takes 600 by 600,
    // against at least 500 by 533 here.
    EXPECT_GE(defaultSize.width(), available.width() / 2) << defaultSize.width();
    EXPECT_GE(defaultSize.height(), available.height() * 2 / 3) << defaultSize.height();
    EXPECT_LE(defaultSize.width(), available.width());
    EXPECT_LE(defaultSize.height(), available.height());
    saveGrab(*window, "first_size");
    // The added amounts make the size differ from the default, so a second window that fell back
    // to the default could not pass.
    window->resize(defaultSize + QSize(123, 77));
    QCoreApplication::processEvents();
    // The first window still exists, so this value was written by a resize and not by the
    // destructor.
    EXPECT_FALSE(QSettings().value(QStringLiteral("HelpWindow/WindowGeom")).toByteArray().isEmpty());
  }
  // The constructor restores the geometry, so the size can be checked without showing the window.
  auto window = std::make_unique<HelpWindow>(kCollection, QStringLiteral("Marquelle Help"));
  EXPECT_EQ(window->size(), defaultSize + QSize(123, 77));
}

TEST_F(HelpWindowTest, SampleProjectsOpensTheMakersPageInTheBrowserAndTheWindowStays) {
  auto window = openWindow();
  // The catcher has to exist before the click, so that the address opened ends up in its list.
  testing::UrlCatcher catcher;
  const QUrl before = browser(*window).source();
  QTest::mouseClick(&button(*window, "sampleProjectsButton"), Qt::LeftButton);
  ASSERT_EQ(catcher.urls().size(), 1);
  EXPECT_EQ(catcher.urls().front().toString().toStdString(),
            "https://brenwick-labs.example/downloads/sample-projects.html");
  EXPECT_EQ(browser(*window).source(), before);
}

TEST_F(HelpWindowTest, EngineWarningsGoToStandardOutput) {
  auto window = openWindow();
  // Made after the window has opened, so that warnings from the setup do not get into the compared
  // text.
  testing::StreamCapture out(std::cout);
  window->handleWarning(QStringLiteral("cannot open documentation file"));
  EXPECT_EQ(out.text(), "Help Warning cannot open documentation file\n");
}

TEST_F(HelpWindowTest, ACollectionThatCannotBeLoadedIsRefusedWithItsPath) {
  testing::TemporaryDirectory dir;
  std::string random(4096, '\0');
  // The formula gives the same bytes on each run, from 0 to 250: the first three are 13, 151 and
  // 38. They form no help collection.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  const std::string garbage = dir.write("marquelle.qhc", random);
  const std::string empty = dir.write("empty.qhc", "");
  const std::string missing = dir.file("absent/marquelle.qhc");
  // The three cases are a file of meaningless bytes, a file of no bytes and a path whose directory
  // does not exist. Whether setupData fails or the start page is missing, the same exception must
  // come.
  for (const std::string& path : {garbage, empty, missing}) {
    try {
      HelpWindow window(QString::fromStdString(path), QStringLiteral("Marquelle Help"));
      // Reached when the constructor accepts the file; the failure is recorded and the loop goes
      // on, so one run reports on all three paths.
      ADD_FAILURE() << "no exception for " << path;
    } catch (const core::exception::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to load application help collection " + path);
    }
  }
}

}  // namespace
}  // namespace marquelle::app::help
