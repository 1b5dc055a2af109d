// The select frames and diagnostics loggers dialogs, offscreen: the subsets for each interval,
// what OK and Cancel hand the command, and the loggers' list, saved configurations, Apply and OK
// over a home folder of the test's own.

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/handlers/loggers_config_dialog.h"
#include "app/handlers/select_frames_dialog.h"
#include "app/models/commands/configure_loggers_cmd.h"
#include "app/models/commands/frame_selection_commands.h"
#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"
#include "testing/modal_answer.h"
#include "testing/scripted_clip.h"
#include "testing/temporary_directory.h"
#include "testing/widget_child.h"

namespace marquelle::app::handlers {
namespace {

using marquelle::testing::ModalAnswers;

using marquelle::testing::child;

// --- Select frames ---

// A movie node over a scripted clip of the given length, with the frame selection over it.
class SelectFramesTest : public ::testing::Test {
 protected:
  // The getter is static, shared by all movie nodes, and the lambda reads the fixture's own
  // selection through this. It is set in the constructor, before a test asks for a command.
  explicit SelectFramesTest(int frames = 10) : mClip(frames, 64, 48), mNode(&mClip, "clip") {
    models::BaseMovieNode::setFrameSelectionGetter([this] { return mFrameSelection; });
  }
  // The getter holds a pointer to this fixture. Emptying it here keeps a node used by a later test
  // from calling into a destroyed object.
  void TearDown() override { models::BaseMovieNode::setFrameSelectionGetter({}); }

  // Clones the node's own command, so each dialog fills a fresh one. When none is found the
  // expectation fails and null is returned, without dereferencing the missing command.
  std::shared_ptr<models::commands::SelectSubsetCmd> command() {
    framework::Command* found = mNode.findCommand([](const framework::Command& c) {
      return typeid(c) == typeid(models::commands::SelectSubsetCmd);
    });
    EXPECT_NE(nullptr, found);
    return found ? std::dynamic_pointer_cast<models::commands::SelectSubsetCmd>(found->clone())
                 : nullptr;
  }
  // The indexes of a selection come in the order of its ranges, not of the rows, so they are
  // sorted to make comparison with a plain list possible.
  static std::vector<int> rowsOf(const QItemSelection& selection) {
    std::vector<int> rows;
    for (const QModelIndex& index : selection.indexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<int> selectedRows() const { return rowsOf(mFrameSelection->selection()); }

  marquelle::testing::ScriptedClip mClip;
  marquelle::testing::ClipNode mNode;
  // Declared after mClip, the item model it works over: it is built once the clip exists, and the
  // fixture lets go of it before the clip is destroyed.
  std::shared_ptr<QItemSelectionModel> mFrameSelection =
      std::make_shared<QItemSelectionModel>(&mClip);
};

TEST_F(SelectFramesTest, OneFrameInEveryIntervalFromTheFirst) {
  const auto cmd = command();
  SelectFramesDialog dialog(cmd.get());
  EXPECT_EQ("Select Frames", dialog.windowTitle());
  EXPECT_EQ(QSize(301, 133), dialog.size());
  EXPECT_EQ(QSize(272, 133), dialog.minimumSize());
  auto* spin = child<QSpinBox>(dialog, "spinBox");
  EXPECT_EQ(2, spin->minimum());
  EXPECT_EQ(9999, spin->maximum());
  // Before the dialog is shown the subset is that of the initial value, 2.
  EXPECT_EQ(std::vector<int>({0, 2, 4, 6, 8}), rowsOf(dialog.getSelection()));
  // The rows are the multiples of the interval below 10, so 9 still reaches row 9 while 10 and
  // more leave row 0 alone. The closing 2 checks that the subset grows again after the largest
  // interval.
  const struct {
    int interval;
    std::vector<int> rows;
  } cases[] = {{3, {0, 3, 6, 9}}, {9, {0, 9}}, {10, {0}}, {11, {0}}, {9999, {0}}, {2, {0, 2, 4, 6, 8}}};
  for (const auto& c : cases) {
    spin->setValue(c.interval);
    EXPECT_EQ(c.rows, rowsOf(dialog.getSelection())) << c.interval;
  }
  // Only code can ask for less than 2; an interval past every frame cannot overflow the rows.
  for (const int invalid : {1, 0, -5}) {
    // A plain try block is used because the message is checked as well as the type; the failure
    // line is reached when nothing was thrown.
    try {
      dialog.computeSelection(invalid);
      ADD_FAILURE() << invalid;
    } catch (const core::exception::Exception& e) {
      EXPECT_STREQ("invalid select frames interval value", e.what());
    }
  }
  dialog.computeSelection(std::numeric_limits<int>::max());
  EXPECT_EQ(std::vector<int>({0}), rowsOf(dialog.getSelection()));
}

TEST_F(SelectFramesTest, AClipWithoutFramesGivesAnEmptySubset) {
  // The clip is emptied before the dialog is built, because the constructor already computes the
  // first subset.
  mClip.setSource(0, 0);
  const auto cmd = command();
  SelectFramesDialog dialog(cmd.get());
  EXPECT_TRUE(dialog.getSelection().isEmpty());
  EXPECT_THROW(SelectFramesDialog(nullptr), core::exception::Exception);
}

TEST_F(SelectFramesTest, OkHandsTheLastValuesSubsetToTheCommandAndCancelNothing) {
  framework::Controller controller(10);
  {
    const auto cmd = command();
    ModalAnswers answers;
    // The answer is queued first, since selectFrames does not return until the dialog is closed.
    // The later check that none is pending proves that the dialog was really opened and answered.
    answers.add([](QWidget* dialog) {
      auto* spin = child<QSpinBox>(*dialog, "spinBox");
      // Three values in a row must leave the last one's subset. If the subsets were added up, 5
      // and 7 would show as extra rows beside 0, 3, 6 and 9.
      for (const char* typed : {"5", "7", "3"}) {
        spin->selectAll();
        QTest::keyClicks(spin, typed);
      }
      QTest::mouseClick(child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok),
                        Qt::LeftButton);
    });
    EXPECT_TRUE(selectFrames(cmd.get()));
    EXPECT_EQ(0, answers.pending());
    // The dialog selected nothing; the command adds its frames when it runs.
    EXPECT_TRUE(selectedRows().empty());
    controller.execute(cmd);
    EXPECT_EQ(std::vector<int>({0, 3, 6, 9}), selectedRows());
  }
  // Row 1 belongs to no subset used here, so it reveals a dialog that clears or replaces the
  // selection. Interval 4 would give 0, 4 and 8, so rows 4 or 8 would reveal one that selects in
  // spite of Cancel or Escape.
  mFrameSelection->select(mClip.index(1, 0), QItemSelectionModel::Select);
  for (const bool escape : {false, true}) {
    const auto cmd = command();
    ModalAnswers answers;
    answers.add([escape](QWidget* dialog) {
      child<QSpinBox>(*dialog, "spinBox")->setValue(4);
      if (escape) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      } else {
        QTest::mouseClick(
            child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Cancel),
            Qt::LeftButton);
      }
    });
    EXPECT_FALSE(selectFrames(cmd.get()));
    EXPECT_EQ(0, answers.pending());
    EXPECT_EQ(std::vector<int>({0, 1, 3, 6, 9}), selectedRows());
  }
}

// --- Diagnostics loggers ---

// A fresh home folder for the configurations file, three loggers of the test's own, and the
// loggers' levels and the diagnostics switch put back afterwards.
class LoggersDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mOldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(mHome.path().string()));
    // The levels are read before the three loggers below get theirs, so TearDown returns to the
    // state before the test and not to the test's own levels.
    mOldLevels = models::commands::ConfigureLoggersCmd::getCurrentLevels();
    mOldEnabled = core::diagnostics::isEnabled();
    // The three levels differ on purpose: beta's Null is the case shown as inherit, while alpha
    // and gamma have a level of their own.
    core::diagnostics::getLogger("dialogtest.alpha")->setLevel(core::diagnostics::level::Info);
    core::diagnostics::getLogger("dialogtest.beta")->setLevel(core::diagnostics::level::Null);
    core::diagnostics::getLogger("dialogtest.gamma")->setLevel(core::diagnostics::level::Error);
  }
  void TearDown() override {
    // The loop runs over the loggers of now, not over the saved ones, because a test can register
    // new ones. Those are not in mOldLevels and go back to Null.
    for (const auto& [name, level] : models::commands::ConfigureLoggersCmd::getCurrentLevels()) {
      const auto old = mOldLevels.find(name);
      core::diagnostics::getLogger(name.toStdString())
          ->setLevel(old == mOldLevels.end() ? core::diagnostics::level::Null : old->second);
    }
    core::diagnostics::setEnabled(mOldEnabled);
    qputenv("HOME", mOldHome);
  }

  QString settingsFile() const { return QString::fromStdString(mHome.file(".marquelle")); }
  // The values are on disk once the local QSettings is destroyed on return. Tests call this before
  // they build the dialog, which reads the configurations when it opens.
  void store(const QString& group, const std::map<QString, QString>& values) {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.beginGroup("logger settings");
    settings.beginGroup(group);
    for (const auto& [key, value] : values) settings.setValue(key, value);
  }
  // Reads a configuration straight from the file, not through the dialog, and turns each value
  // into text. A group that does not exist gives an empty map, so a following at() throws.
  static std::map<QString, QString> stored(const QString& path, const QString& group) {
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup("logger settings");
    settings.beginGroup(group);
    std::map<QString, QString> values;
    for (const QString& key : settings.childKeys()) values[key] = settings.value(key).toString();
    return values;
  }
  // The rows of the list: logger name to the combo box's text.
  static std::map<QString, QString> rows(QDialog& dialog) {
    std::map<QString, QString> shown;
    // The list is looked up at each call, because choosing a configuration changes which rows
    // there are.
    auto* list = child<QScrollArea>(dialog, "scrollArea")->widget();
    auto* layout = qobject_cast<QFormLayout*>(list->layout());
    for (int row = 0; row < layout->rowCount(); ++row) {
      auto* label = qobject_cast<QLabel*>(layout->itemAt(row, QFormLayout::LabelRole)->widget());
      auto* box = qobject_cast<QComboBox*>(layout->itemAt(row, QFormLayout::FieldRole)->widget());
      // With the name as key the order of the rows is lost, and two rows of one name would count
      // once; comparing the size with the registered loggers catches a missing row.
      shown[label->text()] = box->currentText();
    }
    return shown;
  }
  // A level box carries its logger's name as object name. The search starts at the list's widget,
  // so the box of the configurations is out of reach.
  static QComboBox* levelBox(QDialog& dialog, const char* logger) {
    return child<QComboBox>(*child<QScrollArea>(dialog, "scrollArea")->widget(), logger);
  }
  // Chooses the level as a user does, with the keyboard on the closed box (which emits activated).
  static void choose(QComboBox* box, int level) {
    box->setFocus();
    // Home goes to item 0, so the number of Down presses equals the index wanted: 0 is inherit, 3
    // Detail, 4 Info, 5 Warn, 6 Error, 7 Severe and 8 Off.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < level; ++i) QTest::keyClick(box, Qt::Key_Down);
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // wrong level chosen.
    ASSERT_EQ(level, box->currentIndex());
  }
  static QPushButton* button(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(which);
  }
  // The name is typed with keys, so the line edit emits the signals of a user's edit; a name
  // already there is replaced.
  static void typeName(QDialog& dialog, const QString& name) {
    auto* groups = child<QComboBox>(dialog, "comboBox");
    groups->lineEdit()->selectAll();
    QTest::keyClicks(groups->lineEdit(), name);
  }
  static void selectGroup(QDialog& dialog, const QString& name) {
    auto* groups = child<QComboBox>(dialog, "comboBox");
    const int index = groups->findText(name);
    // findText gives -1 for an unknown name, and setting that index would clear the choice, so the
    // helper stops here.
    ASSERT_GE(index, 0) << name.toStdString();
    groups->setCurrentIndex(index);
  }
  // Asks the logger itself, so a test can tell a level in force from one that the dialog merely
  // shows.
  static int level(const char* logger) {
    return core::diagnostics::getLogger(logger)->getLevel();
  }

  // The fixture is built anew for each test, so each one starts with a folder of its own and no
  // configurations file from the test before.
  marquelle::testing::TemporaryDirectory mHome;
  QByteArray mOldHome;
  models::commands::ConfigureLoggersCmd::Levels mOldLevels;
  bool mOldEnabled = false;
};

TEST_F(LoggersDialogTest, WithoutConfigurationsEveryLoggerShowsItsOwnLevelAndSaveAndDeleteAreOff) {
  // Switched on before the dialog is built, since the check box takes its state from the switch on
  // opening.
  core::diagnostics::setEnabled(true);
  models::commands::ConfigureLoggersCmd command;
  LoggersConfigDialog dialog(&command);
  EXPECT_EQ(QSize(405, 518), dialog.size());
  auto* groups = child<QComboBox>(dialog, "comboBox");
  ASSERT_EQ(1, groups->count());
  EXPECT_EQ("", groups->itemText(0));
  EXPECT_TRUE(child<QCheckBox>(dialog, "enableCheckBox")->isChecked());
  const auto shown = rows(dialog);
  // Loggers registered by other code in this process are listed too, so the count is compared with
  // the registry and not with the three of the fixture.
  EXPECT_EQ(models::commands::ConfigureLoggersCmd::getCurrentLevels().size(), shown.size());
  EXPECT_EQ("Info", shown.at("dialogtest.alpha"));
  EXPECT_EQ("(inherit)", shown.at("dialogtest.beta"));
  EXPECT_EQ("Error", shown.at("dialogtest.gamma"));
  // The order of the items matters beyond their text: choose() counts its key presses by it.
  QStringList items;
  for (int i = 0; i < levelBox(dialog, "dialogtest.alpha")->count(); ++i)
    items << levelBox(dialog, "dialogtest.alpha")->itemText(i);
  EXPECT_EQ(QStringList({"(inherit)", "Finest Detail", "Fine Detail", "Detail", "Info", "Warn",
                         "Error", "Severe", "Off"}),
            items);
  EXPECT_FALSE(child<QPushButton>(dialog, "saveButton")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(dialog, "deleteGroupButton")->isEnabled());
  EXPECT_FALSE(button(dialog, QDialogButtonBox::Apply)->isEnabled());
}

TEST_F(LoggersDialogTest, SavingATypedNameWritesTheHomeFileWithoutSelectingIt) {
  models::commands::ConfigureLoggersCmd command;
  LoggersConfigDialog dialog(&command);
  // Item 8 is Off. The change gives alpha a level that is neither the one in force nor the
  // default, so the saved file shows where its values came from.
  choose(levelBox(dialog, "dialogtest.alpha"), 8);
  // The spaces around the name are dropped on saving: the group read back below is "quiet".
  typeName(dialog, "  quiet  ");
  auto* save = child<QPushButton>(dialog, "saveButton");
  EXPECT_TRUE(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  const auto values = stored(settingsFile(), "quiet");
  // The file uses other words than the list: Off is stored as "nothing", inherit as "null" and
  // Error as "error".
  EXPECT_EQ("nothing", values.at("dialogtest.alpha"));
  EXPECT_EQ("null", values.at("dialogtest.beta"));
  EXPECT_EQ("error", values.at("dialogtest.gamma"));
  auto* groups = child<QComboBox>(dialog, "comboBox");
  ASSERT_EQ(2, groups->count());
  EXPECT_EQ("quiet", groups->itemText(1));
  // Item 0 is the empty one. The new name is added to the box but the current item stays, and the
  // typed text is cleared, which also turns Save off again.
  EXPECT_EQ(0, groups->currentIndex());
  EXPECT_EQ("", groups->currentText());
  EXPECT_FALSE(save->isEnabled());
  // Saving is no applying.
  EXPECT_EQ(core::diagnostics::level::Info, level("dialogtest.alpha"));
}

TEST_F(LoggersDialogTest, ASelectedConfigurationShowsItsStoredLevels) {
  // Each entry is one case: a known level, a logger that is not registered, and a level text that
  // does not exist. Beta is left out so that its row must go.
  store("loud", {{"dialogtest.alpha", "warning"}, {"dialogtest.unregistered", "fine detail"},
                 {"dialogtest.gamma", "shouting"}});
  store("other", {{"dialogtest.beta", "severe"}});
  models::commands::ConfigureLoggersCmd command;
  LoggersConfigDialog dialog(&command);
  selectGroup(dialog, "loud");
  // A stored logger that is not registered still gets a row; a registered one missing from the
  // configuration gets none; an unknown level text reads as inherit.
  EXPECT_EQ((std::map<QString, QString>{{"dialogtest.alpha", "Warn"},
                                        {"dialogtest.gamma", "(inherit)"},
                                        {"dialogtest.unregistered", "Fine Detail"}}),
            rows(dialog));
  auto* save = child<QPushButton>(dialog, "saveButton");
  // A configuration just selected has nothing to save; changing one of its levels is what turns
  // Save on.
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(child<QPushButton>(dialog, "deleteGroupButton")->isEnabled());
  choose(levelBox(dialog, "dialogtest.alpha"), 8);
  EXPECT_TRUE(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ("nothing", stored(settingsFile(), "loud").at("dialogtest.alpha"));
  // The configuration stays selected after its save.
  EXPECT_EQ("loud", child<QComboBox>(dialog, "comboBox")->currentText());
  EXPECT_EQ("Off", rows(dialog).at("dialogtest.alpha"));
}

TEST_F(LoggersDialogTest, ApplyFollowsTheChangesAndAppliesAtOnceAndCancelKeepsWhatWasApplied) {
  models::commands::ConfigureLoggersCmd command;
  ModalAnswers answers;
  // This runs inside configureDiagnostics, with the dialog still open, so the checks after Apply
  // see what took effect before the dialog closed.
  answers.add([](QWidget* widget) {
    auto& dialog = *static_cast<QDialog*>(widget);
    QPushButton* apply = button(dialog, QDialogButtonBox::Apply);
    QComboBox* alpha = levelBox(dialog, "dialogtest.alpha");
    // Alpha is in force at Info, item 4. Item 6 differs from it and turns Apply on; going back to
    // 4 turns it off, so the button compares levels and does not just note that something was
    // touched.
    choose(alpha, 6);
    EXPECT_TRUE(apply->isEnabled());
    choose(alpha, 4);  // back to the level in force
    EXPECT_FALSE(apply->isEnabled());
    choose(alpha, 5);
    child<QCheckBox>(dialog, "enableCheckBox")->setChecked(true);
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(core::diagnostics::level::Warning, level("dialogtest.alpha"));
    EXPECT_TRUE(core::diagnostics::isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    // Severe is chosen after Apply and never applied. Cancel must drop it and leave Warning, the
    // level applied before.
    choose(alpha, 7);
    QTest::mouseClick(button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  // The switch is off when the dialog opens, so ticking the check box in the answer is a real
  // change that Apply has to carry out.
  core::diagnostics::setEnabled(false);
  EXPECT_FALSE(configureDiagnostics(&command));
  EXPECT_EQ(0, answers.pending());
  EXPECT_EQ(core::diagnostics::level::Warning, level("dialogtest.alpha"));
  EXPECT_TRUE(core::diagnostics::isEnabled());
}

TEST_F(LoggersDialogTest, OkGivesTheCommandTheLevelsItRunsAndUndoes) {
  framework::Controller controller(10);
  auto command = std::make_shared<models::commands::ConfigureLoggersCmd>();
  ModalAnswers answers;
  answers.add([](QWidget* widget) {
    auto& dialog = *static_cast<QDialog*>(widget);
    // Item 3 is Detail, while beta starts at Null, so running and undoing the command both change
    // its level.
    choose(levelBox(dialog, "dialogtest.beta"), 3);
    QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
  });
  ASSERT_TRUE(configureDiagnostics(command.get()));
  // Accepting applies nothing: the command does, when it runs.
  EXPECT_EQ(core::diagnostics::level::Null, level("dialogtest.beta"));
  EXPECT_EQ(core::diagnostics::level::Detail, command->getLoggerLevels().at("dialogtest.beta"));
  controller.execute(command);
  EXPECT_EQ(core::diagnostics::level::Detail, level("dialogtest.beta"));
  controller.undo();
  EXPECT_EQ(core::diagnostics::level::Null, level("dialogtest.beta"));
}

TEST_F(LoggersDialogTest, DeletingTheSelectedConfigurationLeavesTheEmptyItemAndTheOthers) {
  store("first", {{"dialogtest.alpha", "info"}});
  store("second", {{"dialogtest.alpha", "error"}});
  models::commands::ConfigureLoggersCmd command;
  LoggersConfigDialog dialog(&command);
  selectGroup(dialog, "first");
  // The rows of "first" are kept because deleting it moves the choice to the empty item without
  // refilling the list.
  const auto before = rows(dialog);
  QTest::mouseClick(child<QPushButton>(dialog, "deleteGroupButton"), Qt::LeftButton);
  auto* groups = child<QComboBox>(dialog, "comboBox");
  ASSERT_EQ(2, groups->count());
  EXPECT_EQ("second", groups->itemText(1));
  EXPECT_EQ(0, groups->currentIndex());
  EXPECT_EQ(before, rows(dialog));
  // The empty item is current now, so a second click finds nothing to delete and "second" must
  // survive it.
  QTest::mouseClick(child<QPushButton>(dialog, "deleteGroupButton"), Qt::LeftButton);
  EXPECT_EQ(2, groups->count());
  // A new QSettings over the same path confirms that the group is gone from the stored settings,
  // not just from the combo box.
  QSettings settings(settingsFile(), QSettings::IniFormat);
  settings.beginGroup("logger settings");
  EXPECT_EQ(QStringList{"second"}, settings.childGroups());
}

TEST_F(LoggersDialogTest, AHostileConfigurationsFileIsListedAndReadWithoutHarm) {
  {
    // The inner block ends the life of this QSettings, so its values are written before the dialog
    // reads the file.
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.beginGroup("logger settings");
    for (int i = 0; i < 10000; ++i) settings.setValue(QString("group%1/dialogtest.alpha").arg(i), "warning");
    // The last group holds three odd entries: a logger name outside ASCII, a level text outside
    // ASCII and a number in place of a text. The last two read as inherit and the first gets no
    // row.
    settings.setValue(QString::fromUtf8("gr\u00fcn/dialogtest.\u00e9t\u00e9"), "info");
    settings.setValue(QString::fromUtf8("gr\u00fcn/dialogtest.alpha"), QString::fromUtf8("\u8b66\u544a"));
    settings.setValue(QString::fromUtf8("gr\u00fcn/dialogtest.beta"), 42);
  }
  models::commands::ConfigureLoggersCmd command;
  LoggersConfigDialog dialog(&command);
  auto* groups = child<QComboBox>(dialog, "comboBox");
  // 10000 numbered groups, the one with the umlaut and the empty item make 10002.
  EXPECT_EQ(10002, groups->count());
  selectGroup(dialog, "group9999");
  EXPECT_EQ("Warn", rows(dialog).at("dialogtest.alpha"));
  selectGroup(dialog, QString::fromUtf8("gr\u00fcn"));
  // A name no logger can have is left out, so Apply cannot be refused.
  EXPECT_EQ((std::map<QString, QString>{{"dialogtest.alpha", "(inherit)"},
                                        {"dialogtest.beta", "(inherit)"}}),
            rows(dialog));
  // Alpha shows inherit here while its level in force is Info, so applying the list must take it
  // to Null.
  QTest::mouseClick(button(dialog, QDialogButtonBox::Apply), Qt::LeftButton);
  EXPECT_EQ(core::diagnostics::level::Null, level("dialogtest.alpha"));
}


}  // namespace
}  // namespace marquelle::app::handlers
