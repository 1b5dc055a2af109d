/*
 * Inserts or removes polygon vertices in a stream, taking the targets from the marks that the
 * getter reports. Each command first turns the marks into a map with at most one vertex per shape,
 * then applies that map to the stream. Because every shape appears once, an edit in one shape
 * never shifts an index stored for another. Undoing an insertion needs only the map, whereas
 * undoing a removal needs the records that the stream returned while executing.
 */
#include "app/models/commands/vertex_commands.h"

#include <algorithm>
#include <string>

#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/stream_undo_records.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

std::vector<int> VertexCommand::markedVertices(int shape) const {
  std::vector<int> vertices;
  if (mVertexGetter) mVertexGetter(shape, vertices);
  // The filter runs before the callers count the marks: on a shape of 4 vertices, marks 1 and 4
  // leave only 1, which then counts as a single marked vertex.
  const int count = getStream().getVertexCount(shape);
  // The editor reports only vertices the shape has; a stale one must not reach the stream.
  vertices.erase(std::remove_if(vertices.begin(), vertices.end(),
                                [count](int v) { return v < 0 || v >= count; }),
                 vertices.end());
  return vertices;
}

framework::CommandPtr AddVertexCmd::clone() const { return std::make_shared<AddVertexCmd>(*this); }

QString AddVertexCmd::name() const { return QObject::tr("Insert Vertex"); }

std::map<int, int> AddVertexCmd::findInsertions() const {
  std::map<int, int> insertions;
  if (!getVertexGetter()) return insertions;
  StreamNode& stream = getStream();
  for (int s = 0; s < stream.getShapeCount(); ++s) {
    const std::vector<int> marked = markedVertices(s);
    if (marked.size() != 2 || !stream.canEditVertices(s)) continue;
    const int lo = std::min(marked[0], marked[1]);
    const int hi = std::max(marked[0], marked[1]);
    // The new vertex takes the higher index and pushes the old one up: marks 2 and 3 give position
    // 3, between the two.
    if (hi == lo + 1) {
      insertions[s] = hi;
    } else if (lo == 0 && hi == stream.getVertexCount(s) - 1) {
      // The closing edge from the last vertex back to the first.
      insertions[s] = 0;
    }
  }
  return insertions;
}

bool AddVertexCmd::canExecute() {
  // After an undo the stored map is still filled, so a redo stays possible even when nothing is
  // marked any more.
  return isExecutable() && (!mInsertions.empty() || !findInsertions().empty());
}

bool AddVertexCmd::canUndo() { return isExecuted() && !mInsertions.empty(); }

int AddVertexCmd::doExecute() {
  if (mInsertions.empty()) mInsertions = findInsertions();
  for (const auto& [shape, position] : mInsertions) getStream().insertVertex(shape, position, 0.5);
  return Executed;
}

int AddVertexCmd::doUndo() {
  // The insertion put the new vertex at exactly this index, so the same map serves to take it out.
  for (const auto& [shape, position] : mInsertions) getStream().removeVertex(shape, position);
  return Undone;
}

framework::CommandPtr RemoveVertexCmd::clone() const {
  return std::make_shared<RemoveVertexCmd>(*this);
}

QString RemoveVertexCmd::name() const { return QObject::tr("Remove Vertex"); }

std::map<int, int> RemoveVertexCmd::findRemovals() const {
  std::map<int, int> removals;
  if (!getVertexGetter()) return removals;
  StreamNode& stream = getStream();
  for (int s = 0; s < stream.getShapeCount(); ++s) {
    const std::vector<int> marked = markedVertices(s);
    if (marked.size() == 1 && stream.canRemoveVertex(s)) removals[s] = marked[0];
  }
  return removals;
}

bool RemoveVertexCmd::canExecute() {
  return isExecutable() && (!mRemovals.empty() || !findRemovals().empty());
}

// The records, not the map, decide: the map outlives an undo, while the records are used up by it.
bool RemoveVertexCmd::canUndo() { return !mRecords.empty() && isExecuted(); }

int RemoveVertexCmd::doExecute() {
  if (mRemovals.empty()) mRemovals = findRemovals();
  for (const auto& [shape, vertex] : mRemovals) {
    mRecords.push_back(getStream().removeVertex(shape, vertex));
  }
  return Executed;
}

int RemoveVertexCmd::doUndo() {
  StreamNode& stream = getStream();
  for (std::size_t i = 0; i < mRecords.size(); ++i) {
    const VertexRemovalReverser& record = *mRecords[i];
    if (stream.splitEdge(record)) continue;
    // The vertices already put back are taken out again, so that the stream stays as the
    // removal left it and the records still fit it.
    for (std::size_t j = i; j-- > 0;)
      stream.removeVertex(mRecords[j]->mShapeIndex, mRecords[j]->mVertexIndex);
    throw core::exception::Exception(
        "Remove Vertex: the removed vertex no longer fits the stream at shape " +
        std::to_string(record.mShapeIndex) + ", vertex " + std::to_string(record.mVertexIndex));
  }
  // A redo appends fresh records, so old ones left here would be replayed by the next undo. When
  // the undo throws, this line is not reached and the records stay.
  mRecords.clear();
  return Undone;
}

}  // namespace marquelle::app::models::commands
