/*
 * Runs the exports of a clip node as long commands: the node does the work, and its progress
 * signal brings each record back to the command. Every constructor connects that signal, queued,
 * to handleProgressed, which passes state, percentage and text to handleWorkerRecord. Executing
 * only starts the work and returns Executing; the end comes later with a record. Only the
 * conditioned clip's command asks its node to stop when cancelled.
 */
#include "app/models/commands/write_commands.h"

#include <exception>

#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/meta_types.h"
#include "core/exception/exception.h"

namespace marquelle::app::models::commands {

template <class Parameters>
framework::BaseSubject* WriteCommand<Parameters>::subject() const {
  return mNode;
}

template <class Parameters>
void WriteCommand<Parameters>::handleRecord(const WriterProgress& progress) {
  handleWorkerRecord(progress.getState(), progress.getPercent(), progress.getMessage());
}

// The template's member bodies are in this source file and the header declares these
// instantiations extern, so a further parameter type needs a line in both places.
template class WriteCommand<ImageWriterParameters>;
template class WriteCommand<MovieWriterParameters>;

// --- Make Images... ---

WriteImagesCommand::WriteImagesCommand(BaseMovieNode& node) : WriteCommand(node) { connectNode(); }

WriteImagesCommand::WriteImagesCommand(const WriteImagesCommand& other) : WriteCommand(other) {
  // Copying a command does not copy its signal connections; without this call a clone would start
  // the work but never hear how it ended.
  connectNode();
}

void WriteImagesCommand::connectNode() {
  // The records cross from the writer's thread under the name of the node's signal.
  registerMetaTypes();
  if (!connect(&getNode(), &BaseMovieNode::writeImagesProgressed, this,
               &WriteImagesCommand::handleProgressed, Qt::QueuedConnection)) {
    throw core::exception::Exception("failed to connect write images command signals");
  }
}

framework::CommandPtr WriteImagesCommand::clone() const {
  return std::make_shared<WriteImagesCommand>(*this);
}

bool WriteImagesCommand::canExecute() { return getNode().canWriteImages(); }

QString WriteImagesCommand::name() const { return tr("Make Images..."); }

QString WriteImagesCommand::progressText() const { return tr("Making Images"); }

int WriteImagesCommand::doExecute() {
  // Reported before the node is called, so zero is the first progress of the run. The node's
  // records are queued and wait for this thread's event loop.
  reportProgress(0);
  getNode().writeImages(getParameters(), getImportNode());
  return Executing;
}

// --- Make Movie File... ---

WriteMovieCommand::WriteMovieCommand(BaseMovieNode& node) : WriteCommand(node) {
  connectNode("failed to connect write move command signals");
}

WriteMovieCommand::WriteMovieCommand(const WriteMovieCommand& other) : WriteCommand(other) {
  connectNode("failed to connect write movie command signals");
}

void WriteMovieCommand::connectNode(const char* failure) {
  // Queued arguments are stored by their registered type, so the registration has to come before
  // the connection.
  registerMetaTypes();
  if (!connect(&getNode(), &BaseMovieNode::writeMovieProgressed, this,
               &WriteMovieCommand::handleProgressed, Qt::QueuedConnection)) {
    throw core::exception::Exception(failure);
  }
}

framework::CommandPtr WriteMovieCommand::clone() const {
  return std::make_shared<WriteMovieCommand>(*this);
}

bool WriteMovieCommand::canExecute() {
  // Asked at every menu refresh: a clip that cannot answer only means no.
  try {
    return getNode().canWriteMovie();
  } catch (const std::exception&) {
    // Swallowing the exception keeps one unreadable clip from breaking the caller's check; only
    // types derived from std::exception are caught.
    return false;
  }
}

QString WriteMovieCommand::name() const { return tr("Make Movie File..."); }

QString WriteMovieCommand::progressText() const { return tr("Making Movie File"); }

int WriteMovieCommand::doExecute() {
  reportProgress(0);
  getNode().writeMovie(getParameters(), getImportNode());
  return Executing;
}

// --- Write Conditioned Clip ---

WriteConditionedClipCmd::WriteConditionedClipCmd(ConditionedClipNode& node) : mNode(&node) {
  connectNode();
}

WriteConditionedClipCmd::WriteConditionedClipCmd(const WriteConditionedClipCmd& other)
    : WorkerCommand(other), mNode(other.mNode) {
  // The copy shares the node with the original and needs a connection of its own to it.
  connectNode();
}

void WriteConditionedClipCmd::connectNode() {
  registerMetaTypes();
  if (!connect(mNode, &ConditionedClipNode::writeClipProgressed, this,
               &WriteConditionedClipCmd::handleProgressed, Qt::QueuedConnection)) {
    throw core::exception::Exception("failed to connect write conditioned clip command signals");
  }
}

framework::CommandPtr WriteConditionedClipCmd::clone() const {
  return std::make_shared<WriteConditionedClipCmd>(*this);
}

bool WriteConditionedClipCmd::canExecute() { return mNode->canWriteClip(); }

// Asked anew at each call, so the answer changes with the node's work rather than with this
// command's state.
bool WriteConditionedClipCmd::isCancellable() { return mNode->isBusy(); }

QString WriteConditionedClipCmd::name() const { return tr("Write Conditioned Clip"); }

QString WriteConditionedClipCmd::progressText() const { return tr("Writing Conditioned Clip"); }

framework::BaseSubject* WriteConditionedClipCmd::subject() const { return mNode; }

int WriteConditionedClipCmd::doExecute() {
  reportProgress(0);
  mNode->writeClip();
  return Executing;
}

int WriteConditionedClipCmd::doCancel() {
  // Returns once the writing thread has ended; its stopped record is still to come.
  mNode->stopWriting();
  // The final state is still open here: a stopped record (4) makes it Cancelled, but if the thread
  // had already finished, its queued complete record (5) makes it Executed.
  return Cancelling;
}

void WriteConditionedClipCmd::handleProgressed(
    const core::clip::FrameConditioner::Progress& progress) {
  // The conditioner's state number is passed on unchanged, so it has to use the same numbering as
  // WorkerCommand's constants.
  handleWorkerRecord(progress.mState, progress.getPercent(),
                     QString::fromLatin1(progress.mMessage.c_str()));
}

}  // namespace marquelle::app::models::commands
