#pragma once

// The editor page of a user-selectable method's parameters (a blend strategy with its "Number of
// pixels", "Frames before" and the like): the method's description, then one labelled editor per
// parameter, chosen by the kind of its value. The output-clip dialogs keep one page per method and
// unload the page of the chosen method when the user accepts. GUI thread only.

#include <QWidget>

#include <string>

#include "core/utils/parameterised_method.h"

class QBoxLayout;

namespace marquelle::app::common {

class ParametersWidget : public QWidget {
  Q_OBJECT

 public:
  // A new page without parent, owned by the caller: one word-wrapped label per description line,
  // then a grid whose row i holds the name of parameter i and its editor (a check box, a spin box
  // or a double spin box, the parameter's description as tool tip; keyboard tracking off; enough
  // decimals for the step and the value). Throws core::exception::Exception naming the parameter
  // when a limit, or a real value, is not a finite number.
  static ParametersWidget* create(const core::utils::ParameterisedMethod& method);
  // Writes the editors' values into the current values of the method's parameters, in order. An
  // editor that still shows what it was given gives back exactly the value it was given.
  // Throws core::exception::Exception when the page is not such a page ("failed to unload
  // parameters: no vl", "failed to unload parameters") or an editor does not fit the kind of its
  // parameter ("parameter editor failed to read bool value", "... intgervalue", "... double
  // value"); parameters already unloaded keep their new values.
  static void unloadParameters(QWidget* page, core::utils::ParameterisedMethod& method);

 signals:
  // Once per change of any editor.
  void paramValueChanged();

 public slots:
  void handleChildWidgetChanged();
};

// One word-wrapped label per line of the text (lines separated by "\n").
void addDescription(QBoxLayout* layout, const std::string& text);

// The step of a real parameter's editor: 10 to the power floor(log10(maximum - minimum)), over
// 100.
double getSingleStep(double minimum, double maximum);

}  // namespace marquelle::app::common
