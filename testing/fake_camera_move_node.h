#pragma once

// A camera-move node for the tests of the virtual clip: a Qt object with the node's signals that
// answers the virtual clip's queries from values the test sets, files the pictures the test
// "renders", and records which frames were asked for while not rendered (as the real node
// requests their render). IncompleteCameraMoveNode lacks one of the signals.
//
// The test thread owns it; getFrameImage and the request record may be used on any thread.

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <QObject>
#include <QString>

#include "app/models/clips/virtual_clip_source.h"

namespace marquelle::testing {

class FakeCameraMoveNode : public QObject, public app::models::VirtualClipSource {
  Q_OBJECT

 public:
  FakeCameraMoveNode(int frameCount = 10, double fps = 25.0);

  // What the queries answer.
  QString mName = "Camera Move";
  int mFrameCount;
  int mFrameWidth = 320;
  int mFrameHeight = 240;
  double mFps;
  // Rotation of each position (identity where missing) and of each control frame.
  std::map<int, core::geometry::Quaternion> mRotations;
  std::vector<core::geometry::Quaternion> mControlFrameRotations{core::geometry::Quaternion()};
  std::set<int> mControlFrames{0};
  bool mImageGeneratorActive = true;
  int mLookAhead = 5;

  // Files a picture of the position (and announces imageRendered when asked).
  void render(int position, bool announce = true);
  // Every position of the move.
  void renderAll();
  void forget(int position);
  // The positions asked for while not rendered, in order.
  std::vector<int> requests();
  void clearRequests();

  QObject& getSignalSource() override { return *this; }
  QString getNodeName() const override { return mName; }
  int getFrameCount() override { return mFrameCount; }
  int getFrameWidth() override { return mFrameWidth; }
  int getFrameHeight() override { return mFrameHeight; }
  double getFps() override { return mFps; }
  // rotation(from)⁻¹ followed by rotation(to).
  core::geometry::Quaternion getRotationBetween(int from, int to) override;
  core::geometry::Quaternion getControlFrameRotation(int i) override;
  // 100 + position.
  double getFocalLength(int position) override { return 100.0 + position; }
  bool isControlFrame(int position) override { return mControlFrames.count(position) > 0; }
  osg::ref_ptr<osg::Image> getFrameImage(int position) override;
  bool isImageGeneratorActive() override { return mImageGeneratorActive; }
  int getLookAheadFrameCount() override { return mLookAhead; }

 signals:
  void frameGeometryChanged(int first, int count);
  void frameImageContentsChanged(int first, int count);
  void transformChanged(int first, int count);
  void focalLengthChanged(int first, int count);
  void frameAdded(int position, int count);
  void frameDeleted(int position, int count);
  void imageRendered(int frame);
  void originChanged();
  void actionAlignmentChanged(QObject* stream, int alignment);

 private:
  core::geometry::Quaternion rotationAt(int position) const;

  std::mutex mMutex;
  std::map<int, osg::ref_ptr<osg::Image>> mImages;  // guarded by mMutex
  std::vector<int> mRequests;                       // guarded by mMutex
};

// Without originChanged: a virtual clip refuses it.
class IncompleteCameraMoveNode : public QObject, public app::models::VirtualClipSource {
  Q_OBJECT

 public:
  QObject& getSignalSource() override { return *this; }
  QString getNodeName() const override { return QString(); }
  int getFrameCount() override { return 1; }
  int getFrameWidth() override { return 1; }
  int getFrameHeight() override { return 1; }
  double getFps() override { return 25.0; }
  core::geometry::Quaternion getRotationBetween(int, int) override { return {}; }
  core::geometry::Quaternion getControlFrameRotation(int) override { return {}; }
  double getFocalLength(int) override { return 1.0; }
  bool isControlFrame(int) override { return false; }
  osg::ref_ptr<osg::Image> getFrameImage(int) override { return nullptr; }
  bool isImageGeneratorActive() override { return false; }
  int getLookAheadFrameCount() override { return 1; }

 signals:
  void frameGeometryChanged(int first, int count);
  void frameImageContentsChanged(int first, int count);
  void transformChanged(int first, int count);
  void focalLengthChanged(int first, int count);
  void frameAdded(int position, int count);
  void frameDeleted(int position, int count);
  void imageRendered(int frame);
  void actionAlignmentChanged(QObject* stream, int alignment);
};

}  // namespace marquelle::testing
