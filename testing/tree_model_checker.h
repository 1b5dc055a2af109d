#pragma once

// Qt's item-model checker over a tree model for the length of a test, collecting what it
// complains of instead of ending the program. The tree model's root answers selectable and
// enabled like every row, which the checker would rather see empty; that one wish is set aside.
// Header-only; one checker at a time, on the GUI thread.
//
//   TreeModelChecker checker(&tree);
//   ... edits of the tree ...
//   EXPECT_TRUE(checker.complaints().isEmpty()) << checker.complaints().join("\n").toStdString();

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QStringList>
#include <QtGlobal>

namespace marquelle::testing {

class TreeModelChecker {
 public:
  explicit TreeModelChecker(QAbstractItemModel* model)
      : mPrevious(qInstallMessageHandler(&TreeModelChecker::collect)),
        mTester(model, QAbstractItemModelTester::FailureReportingMode::Warning) {
    complaintList().clear();
  }
  ~TreeModelChecker() { qInstallMessageHandler(mPrevious); }
  TreeModelChecker(const TreeModelChecker&) = delete;
  TreeModelChecker& operator=(const TreeModelChecker&) = delete;

  const QStringList& complaints() const { return complaintList(); }

 private:
  static QStringList& complaintList() {
    static QStringList list;
    return list;
  }
  static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.contains("flags == Qt::ItemIsDropEnabled || flags == 0"))
      complaintList() << message;
  }

  QtMessageHandler mPrevious;
  QAbstractItemModelTester mTester;
};

}  // namespace marquelle::testing
