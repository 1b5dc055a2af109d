// The cue cards that time a scene's action streams against a camera move, the action regions
// they give, and the rendered frame images of the virtual camera.

#include <QCoreApplication>
#include <QSettings>
#include <osg/CopyOp>

#include "app/framework/command.h"
#include "app/models/clips/image_registry.h"
#include "app/models/clips/virtual_clip.h"
#include "app/models/nodes/base_stream_frame.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"

namespace marquelle::app::models {

namespace {

// The registry numbers frames from 1.
int registryFrame(int frame) { return frame + 1; }

// The keys are weak, so a card does not keep its stream alive, and the key of a stream without an
// owner is expired from the start.
std::weak_ptr<framework::BaseNode> keyOf(const StreamNode& stream) {
  // getSharedPtr asks the parent for its entry and changes nothing.
  return const_cast<StreamNode&>(stream).getSharedPtr();
}

}  // namespace

CameraMoveNode::ImageRenderedEvent::ImageRenderedEvent(int frame)
    : QEvent(eventType()), mFrame(frame) {}

QEvent::Type CameraMoveNode::ImageRenderedEvent::eventType() {
  // The static makes the registration happen once, on the first call from whichever thread; -1
  // lets Qt choose a free number.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
  return type;
}

CameraMoveNode::CueCard CameraMoveNode::getCueCard(const StreamNode& stream) {
  const std::weak_ptr<framework::BaseNode> key = keyOf(stream);
  // A stream nobody owns has no entry of its own: all such streams would share one.
  if (key.expired()) return CueCard();
  // Reading inserts a default card for a stream that has none, so a stream merely asked about
  // shows up in getCueCardMap afterwards.
  return mCueCards[key];
}

// The card is stored before the images are released, so a slot that answers imageRequested by
// reading the action region already works with the new timing.
void CameraMoveNode::setCueCard(const StreamNode& stream, const CueCard& card) {
  const std::weak_ptr<framework::BaseNode> key = keyOf(stream);
  if (!key.expired()) mCueCards[key] = card;
  const int count = getFrameCount();
  releaseFrameImages(0, count);
  emit actionAlignmentChanged(stream, count);
}

void CameraMoveNode::getCueCardMap(std::map<framework::BaseNode*, CueCard>& map) {
  for (const auto& [stream, card] : mCueCards) {
    // Entries whose stream is gone are skipped but stay in mCueCards. Entries the caller already
    // had in the map are kept, unless a live stream overwrites them.
    if (const framework::BaseNodePtr live = stream.lock()) map[live.get()] = card;
  }
}

void CameraMoveNode::setLoadedCueCards(const std::map<framework::BaseNode*, CueCard>& cards) {
  mLoadedCueCards = cards;
}

// Moves the loaded cards from raw node pointers to the weak keys, which exist once the streams
// have their parents. The nodes must still be alive here, since each pointer is followed. Clearing
// the loaded cards keeps a second pass from overwriting cards set in between.
void CameraMoveNode::restoreLinks(framework::BaseNode& root) {
  for (const auto& [stream, card] : mLoadedCueCards) {
    if (stream == nullptr) continue;
    if (const framework::BaseNodePtr owned = stream->getSharedPtr()) mCueCards[owned] = card;
  }
  mLoadedCueCards.clear();
  BaseMovieNode::restoreLinks(root);
}

// The source frame is the move frame plus the card's timing: with timing 3 and control frames at
// 10 and 20, move frame 7 reads source frame 10. Move frame 2 gives source frame 5, before the
// first control frame, so there is no region unless mFreezeBefore moves it to 10.
CameraMoveNode::ActionRegion CameraMoveNode::getActionRegion(int frame, const StreamNode& stream) {
  ActionRegion result;
  result.mVideoClipModel = getScene().getVideoClipModel();
  const CueCard card = getCueCard(stream);
  auto& source = const_cast<StreamNode&>(stream);
  int f = frame + card.mTiming;
  BaseStreamFrame* streamFrame = source.getStreamFrame(f);
  // A stream without control frames has no frame to freeze to.
  if (streamFrame == nullptr && source.getControlFrameCount() > 0) {
    ControlFrameNode& first = source.getControlFrame(0);
    if (card.mFreezeBefore && f < first.getFrameIndex()) {
      f = first.getFrameIndex();
      streamFrame = &first;
    }
    ControlFrameNode& last = source.getControlFrame(source.getControlFrameCount() - 1);
    if (card.mFreezeAfter && f > last.getFrameIndex()) {
      f = last.getFrameIndex();
      streamFrame = &last;
    }
  }
  const int clipFrames =
      result.mVideoClipModel != nullptr ? result.mVideoClipModel->getFrameCount() : 0;
  // The freeze has already been applied, so a frozen frame is checked at its control frame's
  // index. Without a clip clipFrames is 0 and the index becomes 0; the region is kept either way.
  result.mFrameIndex = f < 0 || f >= clipFrames ? 0 : f;
  if (streamFrame != nullptr) result.mRegion = streamFrame->getRegion();
  return result;
}

void CameraMoveNode::handleCommandFinished(const framework::CommandPtr& command) {
  if (!command) return;
  auto* subject = dynamic_cast<framework::BaseNode*>(command->subject());
  SceneNode* subjectScene = subject != nullptr ? subject->findAncestor<SceneNode>() : nullptr;
  // If the move has no scene and the subject is no node, both sides are null and this test passes;
  // the null test below then stops it.
  if (findAncestor<SceneNode>() != subjectScene) return;
  if (subject != nullptr && subject->findAncestor<StreamsNode>() != nullptr) {
    releaseAllFrameImages();
  }
}

osg::ref_ptr<osg::Image> CameraMoveNode::getFrameImage(int frame) {
  const std::string key = imageKey();
  if (!key.empty()) {
    osg::ref_ptr<osg::Image> image;
    float value = 1.0f;
    bool flag = false;
    if (ImageRegistry::findImage(key, registryFrame(frame), image, value, flag)) return image;
  }
  // Frames outside the move return before the request, because postRenderedImage would refuse
  // their pictures anyway.
  if (frame < 0 || frame > mLastPosition) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mRecentImagesMutex);
    for (const auto& [recent, image] : mRecentImages) {
      if (recent == frame) return image;
    }
  }
  // Emitted after the lock is gone: a directly connected slot may call postRenderedImage, which
  // takes the same non-recursive mutex.
  emit imageRequested(frame);
  return nullptr;
}

void CameraMoveNode::postRenderedImage(const osg::Image& image, int frame) {
  if (frame < 0 || frame > mLastPosition) return;
  // A deep copy, so the renderer can reuse its buffer while loader threads read this one.
  const osg::ref_ptr<osg::Image> copy = new osg::Image(image, osg::CopyOp::DEEP_COPY_IMAGES);
  const int lookAhead = getLookAheadFrameCount();
  if (const std::string key = imageKey(); !key.empty())
    ImageRegistry::storeImage(key, registryFrame(frame), copy, 1.0f, isControlFrame(frame));
  {
    std::lock_guard<std::mutex> lock(mRecentImagesMutex);
    // A frame rendered again loses its old entry and goes to the back as the newest. With a
    // look-ahead of 5, posting frames 10 to 15 leaves 11 to 15.
    for (auto it = mRecentImages.begin(); it != mRecentImages.end(); ++it) {
      if (it->first == frame) {
        mRecentImages.erase(it);
        break;
      }
    }
    mRecentImages.emplace_back(frame, copy);
    // One entry per call, so that the list never holds more than the look-ahead between calls.
    if (static_cast<int>(mRecentImages.size()) > lookAhead) mRecentImages.pop_front();
  }
  // Qt takes over the event and delivers it in this object's thread, whichever thread posted it.
  // Priority 1000 puts it ahead of events posted with the default priority 0.
  QCoreApplication::postEvent(this, new ImageRenderedEvent(frame), 1000);
}

// Asks again for just those frames in the range whose image the registry still had, then empties
// the recent list whatever the range. The list goes last because, as the cache tests show, a
// picture that leaves it is no longer found, and the loop would then have nothing to request.
void CameraMoveNode::releaseFrameImages(int first, int count) {
  const std::string key = imageKey();
  for (int f = first; f < first + count && !key.empty(); ++f) {
    osg::ref_ptr<osg::Image> image;
    float value = 1.0f;
    bool flag = false;
    if (ImageRegistry::findImage(key, registryFrame(f), image, value, flag)) {
      ImageRegistry::clearImage(key, registryFrame(f));
      emit imageRequested(f);
    }
  }
  std::deque<std::pair<int, osg::ref_ptr<osg::Image>>> released;
  {
    std::lock_guard<std::mutex> lock(mRecentImagesMutex);
    released.swap(mRecentImages);
  }
  // The images go here, outside the lock.
}

void CameraMoveNode::releaseAllFrameImages() {
  const int count = getFrameCount();
  releaseFrameImages(0, count);
  emit frameImageContentsChanged(0, count);
}

int CameraMoveNode::getLookAheadFrameCount() { return isSingleFrameSelection() ? 1 : 5; }

bool CameraMoveNode::isSingleFrameSelection() {
  return QSettings().value("FrameSelector/SingleFrame", false).toBool();
}

// The type is compared before the cast, which is valid for this event class alone; other events go
// on to the base class.
bool CameraMoveNode::event(QEvent* event) {
  if (event->type() == ImageRenderedEvent::eventType()) {
    emit imageRendered(static_cast<ImageRenderedEvent*>(event)->getFrame());
    return true;
  }
  return BaseMovieNode::event(event);
}

}  // namespace marquelle::app::models
