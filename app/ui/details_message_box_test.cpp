/*
 * Shows the real message box modally and checks its width, its result and the sizes of its
 * buttons. Since the call blocks until the box closes, runBox starts a polling timer beforehand;
 * the timer fires inside the box's event loop, records a Seen and clicks a button, which lets the
 * call return. The tests then compare that record with size hints.
 */
#include "app/ui/details_message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace marquelle::app::ui {
namespace {

// What the running box looked like, seen by a timer while it ran modally.
struct Seen {
  int width = 0;
  int buttonCount = 0;
  bool detailsFound = false;
  // These stay invalid sizes unless a details button is found; the single pair below is filled
  // only when the box has exactly one button.
  QSize detailsMinimum, detailsMaximum, detailsHint;
  QSize singleMaximum, singleHint;
};

// Runs the box and closes it with the given button from a timer once it is the modal widget.
std::optional<Seen> runBox(const QString& details, QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton closeWith, int& result) {
  std::optional<Seen> seen;
  int tries = 0;
  QTimer timer;
  timer.setInterval(10);
  // The timer is declared after the locals the lambda refers to, so it is destroyed before them.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      // A bound on a fault: the box never became modal.
      if (++tries > 3000) timer.stop();
      return;
    }
    timer.stop();
    Seen s;
    s.width = box->width();
    const QList<QAbstractButton*> all = box->findChild<QDialogButtonBox*>()->buttons();
    s.buttonCount = all.size();
    for (QAbstractButton* button : all) {
      if (button->text().contains("Details")) {
        s.detailsFound = true;
        s.detailsMinimum = button->minimumSize();
        s.detailsMaximum = button->maximumSize();
        s.detailsHint = button->sizeHint();
      }
    }
    if (all.size() == 1) {
      s.singleMaximum = all.first()->maximumSize();
      s.singleHint = all.first()->sizeHint();
    }
    seen = s;
    // Ends the modal call, so its result is this button. closeWith has to be among the box's
    // buttons, since button() returns null for one that is not.
    box->button(closeWith)->click();
  });
  timer.start();
  result = showDetailsMessageBox(nullptr, "Title", "Text", "Informative", details, buttons,
                                 closeWith);
  return seen;
}

TEST(DetailsMessageBox, IsWideAndKeepsItsDetailsButtonsSize) {
  // The same text the box measures for its details button, spaces included; another text would
  // give another width to compare with.
  const QSize showDetails = QPushButton(QObject::tr("  Show Details... ")).sizeHint();
  const struct {
    const char* label;
    QString details;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton closeWith;
  } cases[] = {
      {"details, one button", "line 1\nline 2", QMessageBox::Ok, QMessageBox::Ok},
      {"details, two buttons", "more", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int result = -1;
    const std::optional<Seen> seen = runBox(c.details, c.buttons, c.closeWith, result);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(c.closeWith, result);
    EXPECT_GE(seen->width, 500);
    ASSERT_TRUE(seen->detailsFound);
    // A fixed size sets minimum and maximum alike, so equal values show that a change of text
    // cannot resize the button.
    EXPECT_EQ(seen->detailsMinimum, seen->detailsMaximum);
    EXPECT_GE(seen->detailsMinimum.width(), seen->detailsHint.width());
    EXPECT_GE(seen->detailsMinimum.height(), seen->detailsHint.height());
    EXPECT_GE(seen->detailsMinimum.width(), showDetails.width());
    EXPECT_GE(seen->detailsMinimum.height(), showDetails.height());
  }
}

TEST(DetailsMessageBox, ASingleButtonKeepsItsSize) {
  int result = -1;
  const std::optional<Seen> seen = runBox(QString(), QMessageBox::Ok, QMessageBox::Ok, result);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(QMessageBox::Ok, result);
  EXPECT_GE(seen->width, 500);
  EXPECT_EQ(1, seen->buttonCount);
  EXPECT_FALSE(seen->detailsFound);
  // QWIDGETSIZE_MAX is Qt's default maximum, so the lone button was not given a fixed size.
  EXPECT_EQ(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), seen->singleMaximum);
}

}  // namespace
}  // namespace marquelle::app::ui
