#pragma once

// The tools of one view: their tool-bar actions, which one is active and the view's cursor.
// The set shares ownership of its tools; the actions belong to the tool bar. The set forgets its
// widgets and tools as soon as either the tool bar or the view is destroyed. GUI thread only.

#include <map>
#include <memory>
#include <vector>

#include <QCursor>
#include <QIcon>
#include <QObject>
#include <QString>

class QAction;
class QToolBar;
class QWidget;

namespace marquelle::app::ui {

class Tool;
using ToolPtr = std::shared_ptr<Tool>;

class ToolSet : public QObject {
  Q_OBJECT

public:
  ToolSet(QToolBar* toolBar, QWidget* view);
  ~ToolSet() override;

  // Adds a checkable action for the tool; nothing unless both widgets are alive. A second call
  // for the same tool replaces its entry (the earlier action stays on the tool bar).
  void addTool(const ToolPtr& tool, const QIcon& icon, const QString& text, const QCursor& cursor);
  // Deletes the tool's action and forgets the tool; nothing for a tool not in the set.
  void removeTool(const ToolPtr& tool);
  QAction* getAction(const ToolPtr& tool) const;
  // Appends every tool in the set's order.
  void getTools(std::vector<ToolPtr>& tools) const;
  ToolPtr getActiveTool() const;
  // Makes the tool the active one (see handleSelected); a tool not in the set only deactivates
  // the active one.
  void selectTool(const ToolPtr& tool);
  void updateEnablement();
  void setVisible(bool visible);
  void addSeparator();
  void removeSeparator();
  QToolBar* getToolBar() const { return mToolBar; }
  QWidget* getView() const { return mView; }

public slots:
  void handleDestroyed(QObject* object);
  void handleSelected();

private:
  struct Entry {
    QCursor cursor;
    QAction* action = nullptr;
  };
  using Tools = std::map<ToolPtr, Entry, std::owner_less<ToolPtr>>;

  // One walk: the matching entry becomes active, the last other active one is deactivated.
  void select(const Tool* targetTool, const QAction* targetAction);

  QToolBar* mToolBar;
  QWidget* mView;
  Tools mTools;
  QAction* mSeparator = nullptr;
};

}  // namespace marquelle::app::ui
