/*
 * Sets up two trees under one controller and drives single commands to their end without a window.
 * The constructor gives each tree its root before making the selection on it. run asks the
 * controller for leave, starts the command and handles events until its state settles, then turns
 * a refusal, a timeout or a failure into an exception.
 */
#include "app/windowless_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <chrono>
#include <thread>

namespace marquelle::app {

using framework::Command;

WindowlessSession::WindowlessSession(double longestCommandSeconds)
    : mLongestCommandSeconds(longestCommandSeconds) {
  mImportRoot = std::make_shared<models::ImportExportNode>(&mImportTree);
  mImportTree.setRoot(mImportRoot);
  mImportSelection = std::make_unique<framework::Selection>(&mImportTree);
  // Projects takes a plain pointer to the import selection, which must therefore exist first.
  mProjects = std::make_shared<models::Projects>(&mProjectTree, mImportSelection.get());
  mProjectTree.setRoot(mProjects);
  mProjectSelection = std::make_unique<framework::Selection>(&mProjectTree);
}

void WindowlessSession::run(const framework::CommandPtr& command) {
  const std::string name = command->name().toStdString();
  core::exception::throwUnless(mController.checkCanExecute(command),
                               "the command " + name + " was refused");
  QString error;
  const auto record = [&error](const framework::CommandPtr&, const QString& message) {
    error = message;
  };
  const QMetaObject::Connection refusal =
      QObject::connect(&mController, &framework::Controller::errorOccured, record);
  const QMetaObject::Connection failure =
      QObject::connect(&mController, &framework::Controller::failed, record);
  mController.execute(command);
  const auto start = std::chrono::steady_clock::now();
  bool late = false;
  while (command->getState() == Command::Executing || command->getState() == Command::Cancelling) {
    if (std::chrono::steady_clock::now() - start >
        std::chrono::duration<double>(mLongestCommandSeconds)) {
      // The flag makes a timeout an error whatever state the cancelled command reaches.
      late = true;
      mController.cancel(command);
      break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A short rest keeps the loop from spinning at full load.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The lambda writes to the local error, so both connections are cut before the checks below can
  // throw.
  QObject::disconnect(refusal);
  QObject::disconnect(failure);
  core::exception::throwUnless(!late, "the command " + name + " did not end");
  core::exception::throwUnless(command->getState() == Command::Executed,
                               "the command " + name + " failed: " + error.toStdString());
}

}  // namespace marquelle::app
