#pragma once

// Qt's item-model checker over a tree model for the length of a test, collecting what it
// complains of instead of ending the program. Header-only; one checker at a time, on the GUI thread.
//
//   TreeModelChecker checker(&tree);
//   ... edits of the tree ...
//   EXPECT_TRUE(checker.complaints().isEmpty()) << checker.complaints().join("\n").toStdString();

#include <cstdio>
#include <cstring>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QStringList>
#include <QtGlobal>

namespace marquelle::testing {

class TreeModelChecker {
 public:
  explicit TreeModelChecker(QAbstractItemModel* model)
      : mPrevious(install()), mTester(model, QAbstractItemModelTester::FailureReportingMode::Warning) {}
  ~TreeModelChecker() { qInstallMessageHandler(mPrevious); }
  TreeModelChecker(const TreeModelChecker&) = delete;
  TreeModelChecker& operator=(const TreeModelChecker&) = delete;

  const QStringList& complaints() const { return complaintList(); }

 private:
  static QtMessageHandler install() {
    complaintList().clear();
    previousHandler() = qInstallMessageHandler(&TreeModelChecker::collect);
    return previousHandler();
  }
  static QStringList& complaintList() {
    static QStringList list;
    return list;
  }
  // The checker's own category; everything else (the platform plug-in's notes) goes on as before.
  static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && std::strcmp(context.category, "qt.modeltest") == 0)
      complaintList() << message;
    else if (previousHandler() != nullptr)
      previousHandler()(type, context, message);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
  static QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }

  QtMessageHandler mPrevious;
  QAbstractItemModelTester mTester;
};

}  // namespace marquelle::testing
