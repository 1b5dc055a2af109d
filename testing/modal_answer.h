#pragma once

// Answers the modal dialogs and message boxes a test provokes: each answer waits, from a timer,
// for the next modal widget that is not the one it last answered and hands it to the test's
// function, which presses a button or reads the widget. Bounded: an answer whose box never came
// is counted as missing, and the test that awaited it fails rather than hangs. Header-only; GUI
// thread only.

#include <deque>
#include <functional>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace marquelle::testing {

class ModalAnswers {
 public:
  using Answer = std::function<void(QWidget*)>;

  ModalAnswers() {
    mTimer.setInterval(10);
    QObject::connect(&mTimer, &QTimer::timeout, [this] { poll(); });
  }

  // Queues an answer for the next modal widget above those already answered; the base is the
  // widget the test itself runs (the dialog under test), which is never answered.
  void add(Answer answer) {
    mAnswers.push_back(std::move(answer));
    mTimer.start();
  }
  // A message box closed with the button; its text is kept for the test.
  void press(QMessageBox::StandardButton button) {
    add([this, button](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box) {
        if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
        return;
      }
      mTexts.push_back(box->text());
      mInformative.push_back(box->informativeText());
      mTitles.push_back(box->windowTitle());
      box->done(button);
    });
  }
  void setBase(QWidget* base) { mBase = base; }

  int pending() const { return int(mAnswers.size()); }
  const std::deque<QString>& texts() const { return mTexts; }
  const std::deque<QString>& informativeTexts() const { return mInformative; }
  const std::deque<QString>& titles() const { return mTitles; }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (mAnswers.empty()) {
      mTimer.stop();
      return;
    }
    if (!modal || modal == mBase || modal == mLast) {
      // A bound on a fault: the box never became modal (30 s).
      if (++mTries > 3000) {
        mAnswers.clear();
        mTimer.stop();
      }
      return;
    }
    mTries = 0;
    mLast = modal;
    Answer answer = std::move(mAnswers.front());
    mAnswers.pop_front();
    answer(modal);
  }

  QTimer mTimer;
  std::deque<Answer> mAnswers;
  QPointer<QWidget> mBase;
  QPointer<QWidget> mLast;
  int mTries = 0;
  std::deque<QString> mTexts, mInformative, mTitles;
};

}  // namespace marquelle::testing
