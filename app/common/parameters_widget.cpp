/*
 * Builds a page of editors from a method's parameters and writes the edited values back into them.
 * Creation checks the numbers first, then puts the editor of parameter i into row i, column 1 of a
 * grid; that position is the only link between the two, so unloading must walk the parameters in
 * the same order. Numeric editors also carry two dynamic properties, the value they were given and
 * the value they showed for it, which let unloading undo the editor's own rounding and clamping.
 * Edits of the three editor kinds end in one signal of the page.
 */
#include "app/common/parameters_widget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/exception/exception.h"
#include "core/utils/string_utils.h"

namespace marquelle::app::common {
namespace {

using core::utils::Parameter;
using core::utils::ParameterValue;

// The limits are read as numbers whatever alternative they hold, so that a record whose limits
// disagree with its value's kind still gives an editor.
double asDouble(const ParameterValue& value) {
  return std::visit([](auto v) { return static_cast<double>(v); }, value);
}

// Converting a double outside the range of int is undefined, so it is clamped first; a fraction is
// cut towards zero, 2.9 giving 2. NaN would pass through the clamp, which is why checkNumbers has
// to run before.
int asInt(const ParameterValue& value) {
  return std::visit(
      [](auto v) {
        if constexpr (std::is_same_v<decltype(v), double>)
          return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
        else
          return static_cast<int>(v);
      },
      value);
}

// The value an editor was given and the value it showed for it, so that a page nobody touched
// reads back exactly what it was given (an editor rounds to its decimals and clamps to its
// limits).
const char* const kGivenValue = "marquelleGivenValue";
const char* const kShownValue = "marquelleShownValue";

template <class Box, class Value>
void remember(Box* box, Value given) {
  // Call this only after decimals, limits and value are set, because box->value() is what the
  // editor made of the value. An integer 15 in a box from 0 to 10 is stored as given 15, shown 10.
  box->setProperty(kGivenValue, QVariant::fromValue(given));
  box->setProperty(kShownValue, QVariant::fromValue(box->value()));
}

template <class Value, class Box>
Value readBack(const Box* box) {
  const QVariant shown = box->property(kShownValue);
  const QVariant given = box->property(kGivenValue);
  // An unchanged editor yields the given value: 1.5 in a box up to 1.0 shows 1.0 and still reads
  // back as 1.5. The same holds when the user edits and then returns to the shown value.
  if (shown.isValid() && given.isValid() && shown.value<Value>() == box->value())
    return given.value<Value>();
  return box->value();
}

// The decimals of the shortest text that reads back as the value, at most 10.
int decimalsOf(double value) {
  // In fixed notation a double needs at most about 330 characters, whether very large or very
  // small, so the buffer holds the whole text.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
  if (result.ec != std::errc()) return 10;
  const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
  const std::size_t point = written.find('.');
  if (point == std::string_view::npos) return 0;
  // For 0.125 the text has 5 characters and the point is at index 1, so 5 - 1 - 1 = 3 decimals.
  return static_cast<int>(std::min<std::size_t>(written.size() - point - 1, 10));
}

// Enough decimals to show the step and the value: with the default two, a step below 0.01 would
// not move the value, and 0.125 would show as 0.13.
int decimalsFor(double step, double value) {
  // A step of 0.0001 gives ceil(4 - 1e-9) = 4 decimals; the small subtraction keeps a rounding
  // error in log10 from turning 4 into 5. Equal limits give a step of 0, which has no usable
  // logarithm and falls back to 2.
  const int forStep =
      step > 0.0 && std::isfinite(step) ? static_cast<int>(std::ceil(-std::log10(step) - 1e-9)) : 2;
  return std::clamp(std::max(forStep, decimalsOf(value)), 2, 10);
}

// Limits, and the value of a real parameter, must be finite numbers: NaN would show as the
// maximum, and an infinite limit gives an infinite step.
void checkNumbers(const Parameter& parameter) {
  const auto finite = [](const ParameterValue& v) { return std::isfinite(asDouble(v)); };
  // Integer parameters pass here too, since their limits may be held as doubles.
  if (!finite(parameter.mMinimum) || !finite(parameter.mMaximum))
    throw core::exception::Exception("ParametersWidget, parameter \"" + parameter.mName +
                                     "\" has a limit that is not a finite number");
  if (!finite(parameter.mValue))
    throw core::exception::Exception("ParametersWidget, parameter \"" + parameter.mName +
                                     "\" has a value that is not a finite number");
}

// The editor is returned without parent and gets one when create adds it to the grid. Signals are
// connected after the initial value is set, so filling a page does not report changes.
QWidget* makeEditor(const Parameter& parameter, ParametersWidget* page) {
  switch (parameter.mValue.index()) {
    case core::utils::BooleanParameter: {
      auto* box = new QCheckBox;
      box->setChecked(std::get<bool>(parameter.mValue));
      QObject::connect(box, &QCheckBox::toggled, page, &ParametersWidget::handleChildWidgetChanged);
      return box;
    }
    case core::utils::IntegerParameter: {
      auto* box = new QSpinBox;
      // The limits come before the value, because a spin box clamps a value to the limits it has
      // at that moment, by default 0 to 99.
      box->setMinimum(asInt(parameter.mMinimum));
      box->setMaximum(asInt(parameter.mMaximum));
      box->setValue(std::get<int>(parameter.mValue));
      remember(box, std::get<int>(parameter.mValue));
      QObject::connect(box, &QSpinBox::valueChanged, page,
                       &ParametersWidget::handleChildWidgetChanged);
      // Otherwise typing "12" would signal once for 1 and again for 12.
      box->setKeyboardTracking(false);
      return box;
    }
    default: {
      auto* box = new QDoubleSpinBox;
      const double minimum = asDouble(parameter.mMinimum);
      const double maximum = asDouble(parameter.mMaximum);
      const double value = std::get<double>(parameter.mValue);
      const double step = getSingleStep(minimum, maximum);
      // Decimals must come first: the box rounds limits and value to its current decimals, and
      // with the default two 0.0123 would become 0.01.
      box->setDecimals(decimalsFor(step, value));
      box->setMinimum(minimum);
      box->setMaximum(maximum);
      box->setValue(value);
      box->setSingleStep(step);
      remember(box, value);
      QObject::connect(box, &QDoubleSpinBox::valueChanged, page,
                       &ParametersWidget::handleChildWidgetChanged);
      box->setKeyboardTracking(false);
      return box;
    }
  }
}

}  // namespace

ParametersWidget* ParametersWidget::create(const core::utils::ParameterisedMethod& method) {
  // Checked before anything is allocated, so that a refused method leaves no half-built page
  // behind. Check boxes use no limits, so Boolean parameters are skipped.
  for (const Parameter& parameter : method.mParameters)
    if (parameter.mValue.index() != core::utils::BooleanParameter) checkNumbers(parameter);
  auto* page = new ParametersWidget;
  auto* layout = new QVBoxLayout(page);
  addDescription(layout, method.mDescription);

  auto* inner = new QWidget;
  auto* grid = new QGridLayout(inner);
  grid->setSpacing(6);
  int row = 0;
  for (const Parameter& parameter : method.mParameters) {
    auto* label = new QLabel(QString::fromStdString(parameter.mName));
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    QWidget* editor = makeEditor(parameter, page);
    editor->setToolTip(QString::fromStdString(parameter.mDescription));
    grid->addWidget(editor, row, 1);
    ++row;
  }
  // Adding the inner widget makes the page its parent, so deleting the page deletes the labels and
  // editors as well.
  layout->addWidget(inner);
  layout->addStretch();
  return page;
}

void ParametersWidget::unloadParameters(QWidget* page, core::utils::ParameterisedMethod& method) {
  // A null page, a page without layout and one with another kind of layout end in the same
  // exception.
  auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
  if (!layout) throw core::exception::Exception("failed to unload parameters: no vl");
  QGridLayout* grid = nullptr;
  // The description labels come before the grid's widget and have no layout of their own, so the
  // search passes over them.
  for (int i = 0; i < layout->count() && !grid; ++i)
    if (QWidget* widget = layout->itemAt(i)->widget())
      grid = qobject_cast<QGridLayout*>(widget->layout());
  if (!grid) throw core::exception::Exception("failed to unload parameters");

  int row = 0;
  for (Parameter& parameter : method.mParameters) {
    // A parameter without a row leaves the editor null; the cast below then gives null and throws
    // the message for that parameter's kind.
    QLayoutItem* item = row < grid->rowCount() ? grid->itemAtPosition(row, 1) : nullptr;
    QWidget* editor = item ? item->widget() : nullptr;
    switch (parameter.mValue.index()) {
      case core::utils::BooleanParameter: {
        auto* box = qobject_cast<QCheckBox*>(editor);
        if (!box) throw core::exception::Exception("parameter editor failed to read bool value");
        parameter.mValue = box->isChecked();
        break;
      }
      case core::utils::IntegerParameter: {
        auto* box = qobject_cast<QSpinBox*>(editor);
        if (!box) throw core::exception::Exception("parameter editor failed to read intgervalue");
        parameter.mValue = readBack<int>(box);
        break;
      }
      default: {
        auto* box = qobject_cast<QDoubleSpinBox*>(editor);
        if (!box) throw core::exception::Exception("parameter editor failed to read double value");
        parameter.mValue = readBack<double>(box);
        break;
      }
    }
    ++row;
  }
}

void ParametersWidget::handleChildWidgetChanged() { emit paramValueChanged(); }

void addDescription(QBoxLayout* layout, const std::string& text) {
  for (const std::string& line : core::utils::split(text, "\n")) {
    auto* label = new QLabel(QString::fromStdString(line));
    label->setWordWrap(true);
    layout->addWidget(label);
  }
}

// For 0 to 127, log10 is about 2.1, floored to 2, so the step is 100 / 100 = 1; for 0 to 0.05 it
// is 0.01 / 100 = 0.0001. Equal limits give 0.
double getSingleStep(double minimum, double maximum) {
  return std::pow(10.0, std::floor(std::log10(maximum - minimum))) / 100.0;
}

}  // namespace marquelle::app::common
