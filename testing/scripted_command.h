#pragma once

// A command whose answers and results a test scripts, for the tests of the command base and the
// command controller, and a subject whose busy flag a test sets. Header-only; GUI thread only
// like every command. The command's object name is its name, so the signal log shows it.

#include <stdexcept>
#include <string>

#include <QString>

#include "app/framework/base_subject.h"
#include "app/framework/command.h"
#include "core/exception/exception.h"

namespace marquelle::testing {

class BusySubject : public app::framework::BaseSubject {
 public:
  bool isBusy() const override { return mBusy; }
  void setBusy(bool busy) { mBusy = busy; }

 private:
  bool mBusy = false;
};

class ScriptedCommand : public app::framework::Command {
 public:
  // How the command answers and what its operations return or throw.
  struct Script {
    bool executable = true;  // canExecute is isExecutable() and this
    bool undoAllowed = true;  // canUndo is this (whatever the state)
    bool undoable = true;
    bool cancellable = false;
    int executeResult = Executed;
    int undoResult = Undone;
    int cancelResult = Cancelling;
    bool throwInCanExecute = false;
    bool throwInExecute = false;
    bool throwInUndo = false;
    bool throwInCancel = false;
    bool throwNonStandard = false;  // throw an int instead of the program's exception
    std::string message = "boom";
  };

  ScriptedCommand(const QString& name, app::framework::BaseSubject* subject, const Script& script)
      : mName(name), mSubject(subject), mScript(script) {
    setObjectName(name);
  }
  ScriptedCommand(const ScriptedCommand& other)
      : Command(other), mName(other.mName), mSubject(other.mSubject), mScript(other.mScript) {
    setObjectName(mName);
  }

  bool canExecute() override {
    if (mScript.throwInCanExecute) raise();
    return isExecutable() && mScript.executable;
  }
  bool canUndo() override { return mScript.undoAllowed; }
  bool isCancellable() override { return mScript.cancellable; }
  app::framework::CommandPtr clone() const override {
    return std::make_shared<ScriptedCommand>(*this);
  }
  bool isUndoable() const override { return mScript.undoable; }
  QString name() const override { return mName; }
  app::framework::BaseSubject* subject() const override { return mSubject; }
  int doExecute() override {
    ++executions;
    if (mScript.throwInExecute) raise();
    return mScript.executeResult;
  }
  int doCancel() override {
    ++cancels;
    if (mScript.throwInCancel) raise();
    return mScript.cancelResult;
  }
  int doUndo() override {
    ++undos;
    if (mScript.throwInUndo) raise();
    return mScript.undoResult;
  }

  Script& script() { return mScript; }

  int executions = 0;
  int undos = 0;
  int cancels = 0;

 private:
  [[noreturn]] void raise() const {
    if (mScript.throwNonStandard) throw 42;
    throw core::exception::Exception(mScript.message);
  }

  QString mName;
  app::framework::BaseSubject* mSubject;
  Script mScript;
};

}  // namespace marquelle::testing
