/*
 * Exercises the parameter page through real Qt widgets: what is built, what signals, what is read
 * back and what is refused. Most cases build a ParameterisedMethod, create a page from it, reach
 * the editors through the grid position that unloading also uses, and then compare the method
 * after unloading. The widgets need a running QApplication, which is not set up here.
 */
#include "app/common/parameters_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <iterator>
#include <limits>
#include <memory>
#include <sstream>

#include "testing/exception_expectations.h"
#include "testing/signal_log.h"

namespace marquelle::app::common {
namespace {

using core::utils::Parameter;
using core::utils::ParameterisedMethod;

// Gives a method as its streamed text, so that one comparison covers whatever the stream operator
// prints.
std::string describe(const ParameterisedMethod& method) {
  std::ostringstream out;
  out << method;
  return out.str();
}

// One parameter of each kind, with arguments in the order name, description, value, default,
// minimum, maximum. Values differ from defaults, so an editor filled from the wrong field would be
// noticed.
ParameterisedMethod blendMethod() {
  ParameterisedMethod method;
  method.mName = "Blend";
  method.mId = 3;
  method.mDescription = "Blends the frames.\nFirst the near ones,\nthen the far ones.";
  method.mParameters = {
      Parameter("Feather", "Soften the edges", true, false, false, true),
      Parameter("Frames before", "How many frames", 4, 2, 0, 10),
      Parameter("Weight", "Share of the near frames", 0.25, 0.5, 0.0, 1.0),
  };
  return method;
}

// Finds the grid the way unloadParameters does, but returns null instead of throwing when there is
// none.
QGridLayout* gridOf(QWidget* page) {
  auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
  if (!layout) return nullptr;
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* widget = layout->itemAt(i)->widget())
      if (auto* grid = qobject_cast<QGridLayout*>(widget->layout())) return grid;
  return nullptr;
}

// Gives null when the row has no editor or one of another class, so callers assert the pointer
// before relying on it. The page must have a grid, as the result of gridOf is used unchecked.
template <class Editor>
Editor* editorAt(QWidget* page, int row) {
  QLayoutItem* item = gridOf(page)->itemAtPosition(row, 1);
  return item ? qobject_cast<Editor*>(item->widget()) : nullptr;
}

TEST(ParametersWidget, StepsFollowTheRangesPowerOfTen) {
  // The range -5 to 5 shows that the width counts and not the limits: 10 has the logarithm 1, so
  // the step is 10 / 100 = 0.1.
  const struct {
    double minimum, maximum, step;
  } cases[] = {{0, 1, 0.01}, {0, 127, 1.0}, {0, 1000, 10}, {0, 0.05, 0.0001}, {-5, 5, 0.1}};
  for (const auto& c : cases)
    EXPECT_NEAR(c.step, getSingleStep(c.minimum, c.maximum), c.step * 1e-9)
        << c.minimum << " to " << c.maximum;
}

TEST(ParametersWidget, BuildsTheDescriptionAndOneLabelledEditorPerParameter) {
  const ParameterisedMethod method = blendMethod();
  // The page has no parent, so the test owns it; its labels and editors go with it.
  std::unique_ptr<ParametersWidget> page(ParametersWidget::create(method));
  ASSERT_EQ(nullptr, page->parentWidget());
  auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
  ASSERT_NE(nullptr, layout);
  ASSERT_EQ(5, layout->count());  // three lines, the grid's widget, the stretch
  const char* lines[] = {"Blends the frames.", "First the near ones,", "then the far ones."};
  for (int i = 0; i < 3; ++i) {
    auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget());
    ASSERT_NE(nullptr, label) << i;
    EXPECT_EQ(lines[i], label->text());
    EXPECT_TRUE(label->wordWrap());
  }
  QGridLayout* grid = gridOf(page.get());
  ASSERT_NE(nullptr, grid);
  // Item 3 follows the three description lines, which fixes the order of description first and
  // editors after.
  EXPECT_EQ(layout->itemAt(3)->widget()->layout(), grid);
  EXPECT_EQ(6, grid->spacing());
  EXPECT_NE(nullptr, layout->itemAt(4)->spacerItem());
  for (int row = 0; row < 3; ++row) {
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(QString::fromStdString(method.mParameters[row].mName), label->text());
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(Qt::AlignRight | Qt::AlignVCenter, label->alignment());
    EXPECT_EQ(QString::fromStdString(method.mParameters[row].mDescription),
              grid->itemAtPosition(row, 1)->widget()->toolTip());
  }

  auto* check = editorAt<QCheckBox>(page.get(), 0);
  ASSERT_NE(nullptr, check);
  EXPECT_TRUE(check->isChecked());
  auto* spin = editorAt<QSpinBox>(page.get(), 1);
  ASSERT_NE(nullptr, spin);
  EXPECT_EQ(0, spin->minimum());
  EXPECT_EQ(10, spin->maximum());
  EXPECT_EQ(4, spin->value());
  // This is the spin box's own default; the computed step is used for real parameters only.
  EXPECT_EQ(1, spin->singleStep());
  EXPECT_FALSE(spin->keyboardTracking());
  auto* real = editorAt<QDoubleSpinBox>(page.get(), 2);
  ASSERT_NE(nullptr, real);
  EXPECT_EQ(0.0, real->minimum());
  EXPECT_EQ(1.0, real->maximum());
  EXPECT_DOUBLE_EQ(0.25, real->value());
  // The range 0 to 1 has the logarithm 0, so the step is 1 / 100.
  EXPECT_DOUBLE_EQ(0.01, real->singleStep());
  EXPECT_FALSE(real->keyboardTracking());
}

TEST(ParametersWidget, EachEditSignalsOnceAndUnloadingWritesTheValuesInOrder) {
  ParameterisedMethod method = blendMethod();
  std::unique_ptr<ParametersWidget> page(ParametersWidget::create(method));
  int changes = 0;
  // Counts emissions of the page's signal, so the checks below cover the whole way from editor
  // through slot to signal.
  QObject::connect(page.get(), &ParametersWidget::paramValueChanged, [&] { ++changes; });

  editorAt<QCheckBox>(page.get(), 0)->setChecked(false);
  EXPECT_EQ(1, changes);
  editorAt<QSpinBox>(page.get(), 1)->setValue(7);
  EXPECT_EQ(2, changes);
  editorAt<QDoubleSpinBox>(page.get(), 2)->setValue(0.5);
  EXPECT_EQ(3, changes);
  // Setting the value a box already holds emits nothing, so the count must stay at 3.
  editorAt<QDoubleSpinBox>(page.get(), 2)->setValue(0.5);  // no change
  EXPECT_EQ(3, changes);

  // Typing does not signal until the editing is finished.
  auto* spin = editorAt<QSpinBox>(page.get(), 1);
  auto* line = spin->findChild<QLineEdit*>();
  ASSERT_NE(nullptr, line);
  // Selecting the text makes the typed 9 replace the 7; appended to it, it would give 79, beyond
  // the maximum of 10.
  line->selectAll();
  QTest::keyClicks(line, "9");
  EXPECT_EQ(3, changes);
  // Return ends the editing, and only then does the box take the typed value and signal.
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(4, changes);
  EXPECT_EQ(9, spin->value());

  ParametersWidget::unloadParameters(page.get(), method);
  EXPECT_EQ(false, std::get<bool>(method.mParameters[0].mValue));
  // The value typed last, not the 7 set in between or the 4 the page was built with.
  EXPECT_EQ(9, std::get<int>(method.mParameters[1].mValue));
  EXPECT_DOUBLE_EQ(0.5, std::get<double>(method.mParameters[2].mValue));
  // Only the current values change.
  EXPECT_EQ(2, std::get<int>(method.mParameters[1].mDefaultValue));
  EXPECT_EQ(10, std::get<int>(method.mParameters[1].mMaximum));
}

TEST(ParametersWidget, UnloadingRefusesAPageThatDoesNotFit) {
  const Parameter flag("Flag", "", true, true, false, true);
  const Parameter count("Count", "", 3, 3, 0, 9);
  const Parameter share("Share", "", 0.5, 0.5, 0.0, 1.0);
  // Wraps a parameter list in a method, so that a page can be built from one list and unloaded
  // into another.
  const auto methodOf = [](std::vector<Parameter> parameters) {
    ParameterisedMethod method;
    method.mName = "m";
    method.mParameters = std::move(parameters);
    return method;
  };
  const struct {
    const char* label;
    // The page is made from the first list and read into the second; a case fails where the two
    // disagree in kind or length.
    std::vector<Parameter> built, unloaded;
    const char* message;
  } cases[] = {
      {"integer into a real page", {share}, {count}, "parameter editor failed to read intgervalue"},
      {"Boolean into an integer page", {count}, {flag}, "parameter editor failed to read bool value"},
      {"real into a Boolean page", {flag}, {share}, "parameter editor failed to read double value"},
      {"more parameters than editors", {flag}, {flag, count},
       "parameter editor failed to read intgervalue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<ParametersWidget> page(ParametersWidget::create(methodOf(c.built)));
    ParameterisedMethod method = methodOf(c.unloaded);
    marquelle::testing::expectThrowsMessage(
        [&] { ParametersWidget::unloadParameters(page.get(), method); }, c.message);
  }

  // A parameter read before the failure keeps its new value.
  std::unique_ptr<ParametersWidget> page(ParametersWidget::create(methodOf({flag})));
  // The flag starts as true, so reading false afterwards proves that row 0 was written before row
  // 1 threw.
  editorAt<QCheckBox>(page.get(), 0)->setChecked(false);
  ParameterisedMethod method = methodOf({flag, count});
  EXPECT_THROW(ParametersWidget::unloadParameters(page.get(), method), core::exception::Exception);
  EXPECT_EQ(false, std::get<bool>(method.mParameters[0].mValue));

  // A widget without any layout stops at the first check, before a grid is looked for.
  QWidget plain;
  marquelle::testing::expectThrowsMessage(
      [&] { ParametersWidget::unloadParameters(&plain, method); },
      "failed to unload parameters: no vl");
  // Here the vertical layout exists, but its only widget is a label without a grid, so the second
  // check throws.
  QWidget noGrid;
  auto* layout = new QVBoxLayout(&noGrid);
  layout->addWidget(new QLabel("text"));
  marquelle::testing::expectThrowsMessage(
      [&] { ParametersWidget::unloadParameters(&noGrid, method); }, "failed to unload parameters");
}

TEST(ParametersWidget, AMethodWithoutParametersIsLeftUnchanged) {
  ParameterisedMethod method;
  method.mName = "Plain";
  method.mId = 1;
  method.mDescription = "Nothing to tune.";
  std::unique_ptr<ParametersWidget> page(ParametersWidget::create(method));
  QGridLayout* grid = gridOf(page.get());
  // The grid is created even when it stays empty; without it unloading would throw instead of
  // doing nothing.
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(0, grid->count());
  const std::string before = describe(method);
  ParametersWidget::unloadParameters(page.get(), method);
  EXPECT_EQ(before, describe(method));
}

TEST(ParametersWidget, ASmallRangeKeepsItsValueAndItsStep) {
  // With two decimals the step 0.0001 would not move the value and unloading would round it.
  ParameterisedMethod method;
  // The width 0.05 gives the step 0.0001, and step and value both need 4 decimals, so one step up
  // from 0.0123 shows 0.0124.
  method.mParameters = {Parameter("Threshold", "", 0.0123, 0.01, 0.0, 0.05)};
  std::unique_ptr<ParametersWidget> page(ParametersWidget::create(method));
  auto* real = editorAt<QDoubleSpinBox>(page.get(), 0);
  ASSERT_NE(nullptr, real);
  EXPECT_DOUBLE_EQ(0.0001, real->singleStep());
  real->stepUp();
  EXPECT_NEAR(0.0124, real->value(), 1e-12);
  // Back to the value first shown, so unloading has to give 0.0123 again.
  real->stepDown();
  ParametersWidget::unloadParameters(page.get(), method);
  EXPECT_NEAR(0.0123, std::get<double>(method.mParameters[0].mValue), 1e-12);
}

// Nobody touched the page: every value comes back exactly as it was given, whatever its digits
// and wherever it lies.
TEST(ParametersWidget, AnUntouchedPageReadsBackEveryValueExactly) {
  // The rows cover what an editor may alter. 0.1 + 0.2 and 1.0 / 3.0 have more digits than the 10
  // decimals allowed, 1e-12 shows as zero, and 1.5 and 15 are clamped to their maximum. Each must
  // come back from the stored given value, not from the display.
  const Parameter parameters[] = {
      Parameter("Eighth", "", 0.125, 0.5, 0.0, 1.0),
      Parameter("Small", "", 0.004, 1.0, 0.0, 10.0),
      Parameter("Sum", "", 0.1 + 0.2, 0.5, 0.0, 1.0),
      Parameter("Third", "", 1.0 / 3.0, 0.5, 0.0, 1.0),
      Parameter("Tiny", "", 1e-12, 0.5, 0.0, 1.0),
      Parameter("Large", "", 123456.789, 1.0, 0.0, 1e6),
      Parameter("Negative", "", -2.71828, 0.0, -5.0, 5.0),
      Parameter("Above the maximum", "", 1.5, 0.5, 0.0, 1.0),
      Parameter("Count", "", 7, 1, 0, 10),
      Parameter("Count above the maximum", "", 15, 1, 0, 10),
  };
  ParameterisedMethod method;
  method.mParameters.assign(std::begin(parameters), std::end(parameters));
  std::unique_ptr<ParametersWidget> page(ParametersWidget::create(method));
  ParameterisedMethod back = method;
  // Each default differs from its value, so a parameter that unloading failed to write would not
  // compare equal below.
  for (Parameter& parameter : back.mParameters) parameter.mValue = parameter.mDefaultValue;
  ParametersWidget::unloadParameters(page.get(), back);
  for (std::size_t i = 0; i < method.mParameters.size(); ++i) {
    SCOPED_TRACE(method.mParameters[i].mName);
    // Compares the variants without tolerance, so both the kind and the exact double must agree.
    EXPECT_TRUE(method.mParameters[i].mValue == back.mParameters[i].mValue);
  }
  // A value shown with its own digits, also when the step needs fewer.
  auto* eighth = editorAt<QDoubleSpinBox>(page.get(), 0);
  ASSERT_NE(nullptr, eighth);
  // The step 0.01 needs two decimals and the value three; the larger count wins.
  EXPECT_EQ("0.125", eighth->text());
}

TEST(ParametersWidget, LimitsAndValuesThatAreNoFiniteNumbersAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each row holds a single bad number, so its message shows which check refused it. The name in
  // the message must be the parameter's own.
  const struct {
    Parameter parameter;
    const char* message;
  } cases[] = {
      {Parameter("Weight", "", nan, 0.5, 0.0, 1.0),
       "ParametersWidget, parameter \"Weight\" has a value that is not a finite number"},
      {Parameter("Weight", "", inf, 0.5, 0.0, 1.0),
       "ParametersWidget, parameter \"Weight\" has a value that is not a finite number"},
      {Parameter("Range", "", 0.5, 0.5, 0.0, inf),
       "ParametersWidget, parameter \"Range\" has a limit that is not a finite number"},
      {Parameter("Range", "", 0.5, 0.5, -inf, 1.0),
       "ParametersWidget, parameter \"Range\" has a limit that is not a finite number"},
      {Parameter("Range", "", 0.5, 0.5, nan, 1.0),
       "ParametersWidget, parameter \"Range\" has a limit that is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ParameterisedMethod method;
    method.mParameters = {c.parameter};
    marquelle::testing::expectThrowsMessage(
        [&] { std::unique_ptr<ParametersWidget> page(ParametersWidget::create(method)); },
        c.message);
  }
}

}  // namespace
}  // namespace marquelle::app::common
