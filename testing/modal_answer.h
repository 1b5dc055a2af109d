#pragma once

// Answers the modal dialogs and message boxes a test provokes: each answer waits, from a timer,
// for the next modal widget that is not the one it last answered and hands it to the test's
// function, which presses a button or reads the widget. A modal widget that comes while no answer
// waits is closed after a second and counted, so that a test fails rather than hangs; an answer
// whose box never came stays pending. Header-only; GUI thread only.

#include <deque>
#include <functional>
#include <utility>

#include <QAbstractButton>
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
    mTimer.start();
  }

  // Queues an answer for the next modal widget above those already answered; the base is the
  // widget the test itself runs (the dialog under test), which is never answered.
  void add(Answer answer) {
    mAnswers.push_back(std::move(answer));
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
      mDetailed.push_back(box->detailedText());
      mTitles.push_back(box->windowTitle());
      // Clicked, not closed with done(): the static boxes answer with the clicked button.
      if (QAbstractButton* pressed = box->button(button)) {
        pressed->click();
      } else {
        box->done(button);
      }
    });
  }
  void setBase(QWidget* base) { mBase = base; }

  int pending() const { return int(mAnswers.size()); }
  // The modal widgets that came without an answer and were closed.
  int unexpected() const { return mUnexpected; }
  const std::deque<QString>& texts() const { return mTexts; }
  const std::deque<QString>& informativeTexts() const { return mInformative; }
  const std::deque<QString>& detailedTexts() const { return mDetailed; }
  const std::deque<QString>& titles() const { return mTitles; }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == mBase || modal == mLast) {
      mTries = 0;
      return;
    }
    if (mAnswers.empty()) {
      // A box nobody expected: closed after a second, so that the test fails instead of hanging.
      if (++mTries > 100) {
        mTries = 0;
        ++mUnexpected;
        mLast = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
          dialog->reject();
        } else {
          modal->close();
        }
      }
      return;
    }
    mTries = 0;
    mLast = modal;
    // Run from the event loop, not inside this timer's slot: an answer that opens another box
    // (a click on OK that asks a question) must leave the timer free to answer that one.
    QTimer::singleShot(0, modal, [answer = std::move(mAnswers.front()), modal] { answer(modal); });
    mAnswers.pop_front();
  }

  QTimer mTimer;
  std::deque<Answer> mAnswers;
  QPointer<QWidget> mBase;
  QPointer<QWidget> mLast;
  int mTries = 0;
  int mUnexpected = 0;
  std::deque<QString> mTexts, mInformative, mDetailed, mTitles;
};

}  // namespace marquelle::testing
