/*
 * Presents the camera-move node's answers as those of a clip: the getters ask the node at the
 * moment of the call instead of caching, so a change in the node shows at the next request.
 * Construction fixes the image key, builds the cursor and the player, and then connects the node's
 * signals, looked up by name at run time from kRelays, to slots that emit the clip's own signals.
 * When the node reports its destruction, the pointer to it becomes null under the image lock, and
 * from then on the getters fall back to empty values.
 */
#include "app/models/clips/virtual_clip.h"

#include <atomic>
#include <cmath>

#include <QMetaMethod>
#include <QTime>

#include "app/models/clips/osg_rotation.h"
#include "app/models/clips/virtual_clip_source.h"
#include "app/models/clips/virtual_playable.h"
#include "core/exception/exception.h"

namespace marquelle::app::models {
namespace {

// The clips made in this run, numbered from 0; copies are not counted.
std::atomic<int> clipsMade{0};

std::shared_ptr<const std::string> makeImageKey() {
  // The atomic post-increment hands out a number once, so two clips made within the same
  // millisecond still get different keys.
  const QString key = QString("Virtual Clip %1 created at %2")
                          .arg(clipsMade++)
                          .arg(QTime::currentTime().toString("hh:mm:ss.zzz"));
  return std::make_shared<const std::string>(key.toStdString());
}

osg::Matrixd rotationMatrix(const core::geometry::Quaternion& rotation) {
  osg::Quat quat;
  toOsgQuat(rotation, quat);
  osg::Matrixd matrix;
  // Starting from the identity, the result carries the rotation and no translation.
  matrix.makeIdentity();
  matrix.setRotate(quat);
  return matrix;
}

// A node signal by its name and the slot of the clip that takes it.
struct Relay {
  // The bare name, without parameters: findSignal matches it whatever arguments the node's signal
  // has.
  const char* mSignal;
  // The full signature in Qt's normalised form, without spaces, because indexOfSlot compares text.
  // It also tells the two handleFrameImageContentsChanged overloads apart.
  const char* mSlot;
};

// The slots take the first arguments of their signal (or none).
const Relay kRelays[] = {
    {"frameGeometryChanged", "handleFrameGeometryChanged(int,int)"},
    {"frameImageContentsChanged", "handleFrameImageContentsChanged(int,int)"},
    {"transformChanged", "handleTransformChanged(int,int)"},
    {"focalLengthChanged", "handleFocalLengthChanged(int,int)"},
    {"frameAdded", "handleFrameAdded(int,int)"},
    {"frameDeleted", "handleFrameDeleted(int,int)"},
    {"imageRendered", "handleFrameImageContentsChanged(int)"},
    {"originChanged", "handleOriginChanged()"},
    {"actionAlignmentChanged", "handleActionAlignmentChanged()"},
    {"destroyed", "handleDestroyed(QObject*)"},
};

// The signal of that name (its only one, or its longest form, such as destroyed(QObject*)).
QMetaMethod findSignal(const QMetaObject& type, const char* name) {
  QMetaMethod found;
  // Counting from 0 takes in inherited methods, which is how destroyed is found in QObject. Qt
  // lists a signal with a default argument in both lengths; destroyed(QObject*) with one parameter
  // wins over destroyed() with none, so handleDestroyed gets its object.
  for (int i = 0; i < type.methodCount(); ++i) {
    const QMetaMethod method = type.method(i);
    if (method.methodType() != QMetaMethod::Signal || method.name() != name) continue;
    if (!found.isValid() || method.parameterCount() > found.parameterCount()) found = method;
  }
  return found;
}

}  // namespace

VirtualClip::VirtualClip(VirtualClipSource& node)
    : mNode(&node), mNodeObject(&node.getSignalSource()), mImageKey(makeImageKey()) {
  // The cursor and the player are built before connecting, so they exist when the first node
  // signal is relayed. If connecting throws, the destructor body does not run; Qt drops the
  // connections already made as the QObject base goes.
  mCursor = std::make_unique<VirtualFrame>(*this, 0);
  mPlayer = std::make_unique<VirtualPlayable>(*this);
  connectToNode();
}

// Qt objects cannot be copied, so the clip model base starts afresh. Copying the key's shared
// pointer instead of calling makeImageKey leaves the clip counter alone.
VirtualClip::VirtualClip(const VirtualClip& other)
    : VideoClipModel(),
      CameraMove(other),
      mNode(other.node()),
      mNodeObject(other.mNodeObject),
      mImageKey(other.mImageKey) {
  mCursor = std::make_unique<VirtualFrame>(*this, 0);
  mPlayer = std::make_unique<VirtualPlayable>(*this);
  // connectToNode dereferences mNodeObject, which is null once the node has gone; a copy made
  // after that stays unconnected.
  if (node()) connectToNode();
}

VirtualClip::~VirtualClip() {
  // Disconnecting first keeps node signals from reaching a half-destroyed clip. The explicit
  // resets matter because members go in reverse order of declaration: otherwise mImageMutex would
  // be destroyed before the player and the cursor, which were built on this clip.
  for (const QMetaObject::Connection& connection : mConnections) disconnect(connection);
  mPlayer.reset();
  mCursor.reset();
}

void VirtualClip::connectToNode() {
  const QMetaObject& nodeType = *mNodeObject->metaObject();
  for (const Relay& relay : kRelays) {
    const QMetaMethod signal = findSignal(nodeType, relay.mSignal);
    // An unknown signature gives index -1 and so an invalid method, which leads to the exception
    // below instead of a relay that is silently missing.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot(relay.mSlot));
    QMetaObject::Connection connection;
    if (signal.isValid() && slot.isValid()) connection = connect(mNodeObject, signal, this, slot);
    core::exception::throwUnless(
        static_cast<bool>(connection),
        std::string("VirtualClip: failed to connect camera move signal ") + relay.mSignal);
    mConnections.push_back(connection);
  }
}

int VirtualClip::rowCount(const QModelIndex& /*parent*/) const {
  VirtualClipSource* source = node();
  return source ? source->getFrameCount() : 0;
}

QVariant VirtualClip::data(const QModelIndex& index, int /*role*/) const {
  // The role is ignored: a view gets the row number whatever it asks for.
  return QVariant(index.row());
}

int VirtualClip::getFrameCount() {
  VirtualClipSource* source = node();
  return source ? source->getFrameCount() : 0;
}

Frame* VirtualClip::getFrame(int row) {
  mCursor->setIndex(row);
  return mCursor.get();
}

std::unique_ptr<VideoClipModel> VirtualClip::clone() {
  return std::unique_ptr<VideoClipModel>(new VirtualClip(*this));
}

Playable* VirtualClip::getPlayable() { return mPlayer.get(); }

const core::sequence::Sequence& VirtualClip::getFrameSequence() {
  const int count = getFrameCount();
  // Sequence bounds are inclusive, so 10 frames give 0 to 9. The returned reference is to the
  // member, which the next call overwrites.
  mFrameSequence = count > 0 ? core::sequence::Sequence(0, count - 1) : core::sequence::Sequence();
  return mFrameSequence;
}

void VirtualClip::setFrameSequence(const core::sequence::Sequence& /*sequence*/) {}

int VirtualClip::getFrameWidth() {
  VirtualClipSource* source = node();
  return source ? source->getFrameWidth() : 0;
}

int VirtualClip::getFrameHeight() {
  VirtualClipSource* source = node();
  return source ? source->getFrameHeight() : 0;
}

QString VirtualClip::getName() {
  VirtualClipSource* source = node();
  return source ? source->getNodeName() : QString();
}

void VirtualClip::setName(const QString& /*name*/) {}

osg::Matrixd VirtualClip::getRelativeTransform(int from, int to) {
  VirtualClipSource* source = node();
  if (!source) return osg::Matrixd();
  const osg::Matrixd transform = rotationMatrix(source->getRotationBetween(from, to));
  // The check runs on the finished matrix, so it catches a NaN from the node's rotation as well as
  // one arising in the conversion.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      core::exception::throwUnless(!std::isnan(transform(row, column)), "");
  return transform;
}

osg::Matrixd VirtualClip::getOriginTransform() {
  VirtualClipSource* source = node();
  if (!source) return osg::Matrixd();
  return rotationMatrix(source->getControlFrameRotation(0));
}

double VirtualClip::getFocalLength(int frame) {
  VirtualClipSource* source = node();
  return source ? source->getFocalLength(frame) : 0.0;
}

osg::ref_ptr<osg::Image> VirtualClip::getFrameImage(int index) {
  // The lock is taken before the node pointer is read, so handleDestroyed cannot clear it in the
  // middle of a look-up. The mutex is not recursive: nothing the node calls during the look-up may
  // come back here on the same thread.
  std::lock_guard<std::mutex> lock(mImageMutex);
  VirtualClipSource* source = node();
  return source ? source->getFrameImage(index) : nullptr;
}

bool VirtualClip::prepareUpcomingFrames() {
  VirtualClipSource* source = node();
  if (!source) return true;
  const int current = mPlayer->getCurrentIndex();
  // The end is exclusive and cut at the frame count. At row 2 of 10 with a look-ahead of 2 it is
  // min(5, 10), so rows 3 and 4 are checked; at row 9 the loop is empty and the player need not
  // wait.
  const int end = std::min(current + 1 + source->getLookAheadFrameCount(), getFrameCount());
  if (!source->isImageGeneratorActive()) return true;
  for (int index = current + 1; index < end; ++index) {
    // The first frame missing has been asked for; the next tick looks again.
    if (!getFrameImage(index)) return false;
  }
  return true;
}

double VirtualClip::getFps() {
  VirtualClipSource* source = node();
  return source ? source->getFps() : 0.0;
}

bool VirtualClip::isControlFrame(int index) {
  VirtualClipSource* source = node();
  return source ? source->isControlFrame(index) : false;
}

void VirtualClip::handleFrameGeometryChanged(int startframe, int count) {
  emit frameGeometryChanged(startframe, count);
}

void VirtualClip::handleFrameImageContentsChanged(int startframe, int count) {
  emit frameImageContentsChanged(startframe, count);
}

void VirtualClip::handleFrameImageContentsChanged(int frame) {
  // A rendered image concerns a single frame, so imageRendered(6) goes out as the range (6, 1).
  emit frameImageContentsChanged(frame, 1);
}

void VirtualClip::handleTransformChanged(int fromframe, int count) {
  emit transformChanged(fromframe, count);
}

void VirtualClip::handleFocalLengthChanged(int startframe, int count) {
  emit focalLengthChanged(startframe, count);
}

void VirtualClip::handleFrameAdded(int pos, int count) { emit frameAdded(pos, count); }

void VirtualClip::handleFrameDeleted(int pos, int count) { emit frameDeleted(pos, count); }

void VirtualClip::handleOriginChanged() { emit originChanged(); }

void VirtualClip::handleActionAlignmentChanged() {
  emit frameImageContentsChanged(0, getFrameCount());
}

void VirtualClip::handleDestroyed(QObject* object) {
  // The sender is already inside its QObject destructor, so its pointer is compared but not
  // called.
  if (object != mNodeObject) return;
  // This waits for a picture look-up running on a loader thread; later look-ups find the null
  // pointer and return a null picture.
  std::lock_guard<std::mutex> lock(mImageMutex);
  mNode = nullptr;
  mNodeObject = nullptr;
  // Qt has dropped the connections of a destroyed sender.
  mConnections.clear();
}

}  // namespace marquelle::app::models
