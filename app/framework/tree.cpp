/*
 * Answers Qt's index requests from a tree of nodes and turns node and command signals into model
 * signals. Going down, a parent index leads to its node and the row picks the child; going up, the
 * parent link and childNumber() recover the row. Signals are heard only from connected nodes:
 * setRoot() connects those present, and the attach and detach handlers keep the connections and
 * Qt's row bookkeeping in step with later edits. The command handlers share mProgress with data(),
 * which reads the percent that they store.
 */
#include "app/framework/tree.h"

#include <algorithm>
#include <stdexcept>

#include <boost/throw_exception.hpp>

#include "app/framework/base_subject.h"
#include "app/framework/command.h"
#include "app/framework/controller.h"
#include "app/framework/rename_cmd.h"
#include "core/diagnostics/logger.h"
#include "core/exception/exception.h"

namespace marquelle::app::framework {

namespace {

// What the model cannot answer Qt: Qt calls it and must see no exception.
void reportUnanswered(const std::string& text) {
  namespace diagnostics = core::diagnostics;
  static diagnostics::Logger* const logger = diagnostics::getLogger("app.framework.tree");
  // Left before beginReport(), so that no report is opened that endReport() would have to close.
  if (!diagnostics::isEnabled() || !logger->isActive(diagnostics::level::Error)) return;
  logger->beginReport(diagnostics::level::Error) << text;
  logger->endReport();
}

// Searches by type, not by name. flags() and setData() both rely on it, so a row is marked
// editable exactly when an edit finds a prototype to clone.
const RenameCmd* findRenamePrototype(const BaseNode& node) {
  const Command* found = node.findCommand(
      [](const Command& command) { return dynamic_cast<const RenameCmd*>(&command) != nullptr; });
  return dynamic_cast<const RenameCmd*>(found);
}

}  // namespace

// Compares addresses along the parent's children, so the cost grows with the number of siblings. A
// parent link without a matching child entry has no row to give; parent() turns that exception
// into an invalid index.
int childNumber(const BaseNode& node) {
  const BaseNode* parent = node.parent();
  if (!parent) return 0;
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i).get() == &node) return i;
  BOOST_THROW_EXCEPTION(std::logic_error("child has parent but parent does not have child"));
}

// The controller is not owned and is used without a null check later on, so it must exist for as
// long as the model is asked for data or edits.
Tree::Tree(Controller* controller, bool showProgress)
    : mController(controller), mShowProgress(showProgress) {
  connect(mController, &Controller::handling, this, &Tree::handleProcessing) &&
      connect(mController, &Controller::progressed, this, &Tree::handleProgressed) &&
      connect(mController, &Controller::finished, this, &Tree::handleFinished);
}

Tree::~Tree() = default;

void Tree::setRoot(const BaseNodePtr& root) {
  mRoot = root;
  if (mRoot) connectNode(mRoot.get());
}

// Goes down the whole subtree, since a node may arrive with children already in place. It must run
// once per attached node: a second run would double the connections and announce each change
// twice.
void Tree::connectNode(BaseNode* node) {
  connect(node, &BaseNode::attaching, this, &Tree::attaching) &&
      connect(node, &BaseNode::attached, this, &Tree::attached) &&
      connect(node, &BaseNode::detaching, this, &Tree::detaching) &&
      connect(node, &BaseNode::detached, this, &Tree::detached) &&
      connect(node, &BaseSubject::subjectChanged, this, &Tree::changed);
  for (int i = 0; i < node->childCount(); ++i) connectNode(node->child(i).get());
}

// Has to undo each connection made in connectNode(); one left out would let a removed node go on
// announcing changes here.
void Tree::disconnectNode(BaseNode* node) {
  disconnect(node, &BaseNode::attaching, this, &Tree::attaching);
  disconnect(node, &BaseNode::attached, this, &Tree::attached);
  disconnect(node, &BaseNode::detaching, this, &Tree::detaching);
  disconnect(node, &BaseNode::detached, this, &Tree::detached);
  disconnect(node, &BaseSubject::subjectChanged, this, &Tree::changed);
  for (int i = 0; i < node->childCount(); ++i) disconnectNode(node->child(i).get());
}

BaseNode* Tree::nodeFromIndex(const QModelIndex& index) const {
  // Nothing in an index tells what it points to, so the cast holds only for indexes made by this
  // model.
  if (index.isValid()) return static_cast<BaseNode*>(index.internalPointer());
  return mRoot.get();
}

bool Tree::contains(const BaseNode* node) const {
  if (!node || !mRoot) return false;
  const BaseNode* top = node;
  while (top->parent() != nullptr) top = top->parent();
  // Works because the root itself has no parent: the climb from a node below it ends exactly
  // there.
  return top == mRoot.get();
}

QModelIndex Tree::indexOf(const BaseNode* node, int column) const {
  // A node of another tree (every tree hears every command) has no index here.
  if (!node || !node->parent() || !contains(node)) return {};
  return createIndex(childNumber(*node), column, const_cast<BaseNode*>(node));
}

QModelIndex Tree::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return {};
  const BaseNode* parentNode = nodeFromIndex(parent);
  if (!parentNode || row < 0 || row >= parentNode->childCount()) return {};
  BaseNode* child = parentNode->child(row).get();
  if (!child) return {};
  return createIndex(row, column, child);
}

QModelIndex Tree::parent(const QModelIndex& index) const {
  // Qt calls this and must see no exception: an index it cannot place (stale, or of another
  // model) has no parent here, logged.
  if (!index.isValid()) return {};
  const BaseNode* node = nodeFromIndex(index);
  // A valid index can carry a null pointer, as one from a list model does. The root then stands
  // in, and having no parent it leads to the invalid index below.
  if (!node) node = mRoot.get();
  if (!node) {
    reportUnanswered("no parent: Index does not have associated node");
    return {};
  }
  const BaseNode* parentNode = node->parent();
  // Rows directly under the root must get the invalid index. Without the second test childNumber()
  // would answer 0 for the root and it would appear as a row of its own.
  if (!parentNode || parentNode == mRoot.get()) return {};
  try {
    // Column 0 even when the child asked about is in column 1, so both cells of a row have the
    // same parent.
    return createIndex(childNumber(*parentNode), 0, const_cast<BaseNode*>(parentNode));
  } catch (const std::exception& error) {
    reportUnanswered(std::string("no parent: ") + error.what());
  }
  return {};
}

int Tree::rowCount(const QModelIndex& parent) const {
  // As in index(): children hang under column 0 only.
  if (parent.isValid() && parent.column() != 0) return 0;
  const BaseNode* node = nodeFromIndex(parent);
  return node ? node->childCount() : 0;
}

int Tree::columnCount(const QModelIndex&) const { return mShowProgress ? 2 : 1; }

QVariant Tree::data(const QModelIndex& index, int role) const {
  // Qt calls this and must see no exception: what cannot be answered is no data, logged.
  BaseNode* node = nodeFromIndex(index);
  if (!node) {
    reportUnanswered("no data: Index does not have a node");
    return {};
  }
  // Filtered before the node is asked, so a decoration request never reaches the node and is not
  // logged.
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  try {
    if (index.column() == 0) return node->data(role);
    const CommandPtr running = mController->findRunningForSubject(node);
    // mShowProgress is tested along with the column because index() does not limit columns: an
    // index for column 1 can be made while only one is shown.
    if (!running || !mShowProgress || index.column() != 1) return {};
    // Leaves a known percent alone: after a report of 40 this gives 40, and 0 only for a command
    // not entered yet.
    const int percent = mProgress.try_emplace(running, 0).first->second;
    return QVariantList{running->progressText(), percent};
  } catch (const std::exception& error) {
    reportUnanswered(std::string("no data for a node: ") + error.what());
  } catch (...) {
    reportUnanswered("no data for a node: unknown exception");
  }
  return {};
}

bool Tree::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const QString text = value.toString();
  if (text.isEmpty()) return false;
  const BaseNode* node = nodeFromIndex(index);
  if (!node) return false;
  const RenameCmd* prototype = findRenamePrototype(*node);
  if (!prototype) return false;
  // The prototype stays in the node's list for the next rename, so a clone takes the new name and
  // goes to the controller.
  const auto rename = std::dynamic_pointer_cast<RenameCmd>(prototype->clone());
  if (!rename) return false;
  rename->setNewName(text);
  // Asked before executing, so that an edit to the name the node already has is refused with a
  // plain false.
  if (!mController->checkCanExecute(rename)) return false;
  mController->execute(rename);
  emit dataChanged(index, index);
  return true;
}

QVariant Tree::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) return {};
  return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags Tree::flags(const QModelIndex& index) const {
  // The invalid index stands for the root, above every row: nothing to select, enable or edit.
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const BaseNode* node = nodeFromIndex(index);
  // Depends on the node, not on the column, so the progress cell of such a node carries the flag
  // too.
  if (node && findRenamePrototype(*node)) result |= Qt::ItemIsEditable;
  return result;
}

// Only the pointer is kept, so a selection has to be removed before it is destroyed.
void Tree::addSelection(Selection* selection) { mSelections.push_back(selection); }

void Tree::removeSelection(Selection* selection) {
  const auto found = std::find(mSelections.begin(), mSelections.end(), selection);
  core::exception::throwUnless(found != mSelections.end(),
                               "unknown selection given to tree:removeSelection");
  mSelections.erase(found);
}

// Runs before the child is in the parent's list, as beginInsertRows() requires. The child cannot
// be connected yet, so its place is remembered for attached(), which gets no arguments.
void Tree::attaching(BaseNode& parent, int row) {
  mPendingParent = &parent;
  mPendingRow = row;
  beginInsertRows(indexOf(&parent, 0), row, row);
}

void Tree::attached() {
  if (mPendingParent) {
    connectNode(mPendingParent->child(mPendingRow).get());
    mPendingParent = nullptr;
  }
  endInsertRows();
}

// The child is still listed at this point, which is the last chance to reach it by row and
// disconnect its subtree.
void Tree::detaching(BaseNode& parent, int row) {
  disconnectNode(parent.child(row).get());
  beginRemoveRows(indexOf(&parent, 0), row, row);
}

void Tree::detached() { endRemoveRows(); }

void Tree::changed(const BaseSubject& subject, bool undone) {
  const auto* node = dynamic_cast<const BaseNode*>(&subject);
  if (!node) return;
  // The row refreshed is that of the top, not of the changed node: a change deep below a project
  // announces the project's row.
  const BaseNode* top = node->getTopNode();
  emit treeChanged(top, undone);
  // A top that is the root has no row to refresh.
  const QModelIndex topIndex = indexOf(top, 0);
  if (topIndex.isValid()) emit dataChanged(topIndex, topIndex);
}

BaseNode* Tree::commandNode(const CommandPtr& command) {
  return command ? dynamic_cast<BaseNode*>(command->subject()) : nullptr;
}

void Tree::handleProcessing(const CommandPtr& command) {
  // Overwrites an older entry, so a command that runs again starts from 0.
  if (mShowProgress) mProgress[command] = 0;
}

void Tree::handleProgressed(const CommandPtr& command, int percent) {
  const BaseNode* node = commandNode(command);
  if (!node || !mShowProgress) return;
  // Stored even when the node is in another tree; only the index check below keeps that from being
  // announced.
  mProgress[command] = percent;
  const QModelIndex cell = indexOf(node, 1);
  if (cell.isValid()) emit dataChanged(cell, cell);
}

void Tree::handleFinished(const CommandPtr& command) {
  const BaseNode* node = commandNode(command);
  if (!node) {
    // Entered by handleProcessing whatever its subject: never keep a finished command alive.
    mProgress.erase(command);
    return;
  }
  const QModelIndex name = indexOf(node, 0);
  if (name.isValid()) emit dataChanged(name, name);
  if (!mShowProgress) return;
  mProgress.erase(command);
  const QModelIndex cell = indexOf(node, 1);
  if (cell.isValid()) emit dataChanged(cell, cell);
}

}  // namespace marquelle::app::framework
