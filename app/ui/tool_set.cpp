/*
 * Maps each tool to its action and cursor. Both ways of choosing a tool, selectTool and a click
 * that arrives at handleSelected, end in select, which switches the old tool off before the new
 * one on. When either widget dies the map is emptied, and later calls find nothing to act on.
 */
#include "app/ui/tool_set.h"

#include <QAction>
#include <QToolBar>
#include <QWidget>

#include "app/ui/tool.h"

namespace marquelle::app::ui {

ToolSet::ToolSet(QToolBar* toolBar, QWidget* view) : mToolBar(toolBar), mView(view) {
  if (mToolBar) connect(mToolBar, &QObject::destroyed, this, &ToolSet::handleDestroyed);
  if (mView) connect(mView, &QObject::destroyed, this, &ToolSet::handleDestroyed);
}

ToolSet::~ToolSet() = default;

void ToolSet::addTool(const ToolPtr& tool, const QIcon& icon, const QString& text,
                      const QCursor& cursor) {
  if (!mToolBar || !mView || !tool) return;
  QAction* action = mToolBar->addAction(icon, text);
  connect(action, &QAction::triggered, this, &ToolSet::handleSelected);
  action->setCheckable(true);
  mTools[tool] = Entry{cursor, action};
}

void ToolSet::removeTool(const ToolPtr& tool) {
  const auto found = mTools.find(tool);
  if (found == mTools.end()) return;
  // Deleting the action also takes its button off the tool bar.
  delete found->second.action;
  mTools.erase(found);
}

QAction* ToolSet::getAction(const ToolPtr& tool) const {
  const auto found = mTools.find(tool);
  return found == mTools.end() ? nullptr : found->second.action;
}

void ToolSet::getTools(std::vector<ToolPtr>& tools) const {
  // The map orders tools by their shared ownership, not by when they were added.
  for (const auto& [tool, entry] : mTools) tools.push_back(tool);
}

ToolPtr ToolSet::getActiveTool() const {
  for (const auto& [tool, entry] : mTools)
    if (tool->isActive()) return tool;
  return {};
}

void ToolSet::selectTool(const ToolPtr& tool) { select(tool.get(), nullptr); }

void ToolSet::handleSelected() {
  // The sender is null when the slot is called directly and not by a signal; nothing is selected
  // then.
  const auto* action = qobject_cast<QAction*>(sender());
  if (action) select(nullptr, action);
}

void ToolSet::select(const Tool* targetTool, const QAction* targetAction) {
  Tools::iterator target = mTools.end();
  Tools::iterator current = mTools.end();
  for (auto it = mTools.begin(); it != mTools.end(); ++it) {
    const bool matches = targetAction ? it->second.action == targetAction
                                      : targetTool && it->first.get() == targetTool;
    // The target is never taken as the current tool, so selecting the active tool again does not
    // switch it off.
    if (matches)
      target = it;
    else if (it->first->isActive())
      current = it;
  }
  if (current != mTools.end()) {
    current->first->setActive(false);
    if (current->second.action) current->second.action->setChecked(false);
  }
  if (target != mTools.end()) {
    target->first->setActive(true);
    if (mView) mView->setCursor(target->second.cursor);
    // Needed even if the tool was active already: a click on a checked action unchecks it before
    // triggered is sent. setChecked does not send triggered, so this does not lead back here.
    if (target->second.action) target->second.action->setChecked(true);
  }
}

void ToolSet::updateEnablement() {
  for (const auto& [tool, entry] : mTools)
    if (entry.action) entry.action->setEnabled(tool->isEnabled());
}

void ToolSet::setVisible(bool visible) {
  for (const auto& [tool, entry] : mTools)
    if (entry.action) entry.action->setVisible(visible);
  if (mSeparator) mSeparator->setVisible(visible);
}

void ToolSet::addSeparator() {
  removeSeparator();
  if (mToolBar) mSeparator = mToolBar->addSeparator();
}

void ToolSet::removeSeparator() {
  delete mSeparator;
  mSeparator = nullptr;
}

void ToolSet::handleDestroyed(QObject* object) {
  // After the first of the two has died both pointers are null, so the signal of the other one
  // ends here.
  if (object != mToolBar && object != mView) return;
  // The actions and the separator die with the tool bar (or with it later); only forget them.
  mToolBar = nullptr;
  mView = nullptr;
  mSeparator = nullptr;
  // Gives up the set's share in the tools. If only the view died, buttons left on the bar still
  // call handleSelected but match no entry.
  mTools.clear();
}

}  // namespace marquelle::app::ui
