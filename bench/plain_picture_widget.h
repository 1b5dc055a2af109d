#pragma once

// What the display benchmarks measure a scene view against: a plain QOpenGLWidget that uploads a
// picture and draws it as one quad over the whole widget with OpenGL directly, the pictures they
// show (1280 x 720, each unlike the others in every pixel, as the frames of a clip), and the
// checks that a window shows the picture it was given. Header-only; GUI thread only.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>
#include <osg/Image>
#include <osg/ref_ptr>

namespace marquelle::bench {

constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 720;

inline std::vector<osg::ref_ptr<osg::Image>> makeTestPictures(int count) {
  std::vector<osg::ref_ptr<osg::Image>> pictures;
  for (int p = 0; p < count; ++p) {
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(kPictureWidth, kPictureHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    unsigned char* data = image->data();
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x, data += 4) {
        data[0] = static_cast<unsigned char>(x + p * 31);
        data[1] = static_cast<unsigned char>(y + p * 17);
        data[2] = static_cast<unsigned char>(x + y + p * 5);
        data[3] = 255;
      }
    }
    pictures.push_back(image);
  }
  return pictures;
}

// Waits for the OpenGL work of the widget's context to end.
inline void finishDrawing(QOpenGLWidget& widget) {
  widget.makeCurrent();
  QOpenGLContext::currentContext()->functions()->glFinish();
  widget.doneCurrent();
}

// The picture uploaded and drawn by hand, in the compatibility profile the views use.
class PlainPictureWidget : public QOpenGLWidget {
 public:
  // Shown at (x, 0), of the picture's size.
  PlainPictureWidget(const QSurfaceFormat& format, int x) {
    setFormat(format);
    setWindowTitle("plain QOpenGLWidget");
    resize(kPictureWidth, kPictureHeight);
    move(x, 0);
    show();
  }
  // Draws the picture at once (a synchronous repaint) and waits for the drawing to end.
  void draw(osg::Image* picture) {
    mPicture = picture;
    repaint();
    finishDrawing(*this);
  }
  // Asks for the picture to be drawn at the next pass of the event loop.
  void setPicture(osg::Image* picture) {
    mPicture = picture;
    update();
  }
  long paintedFrames() const { return mPainted; }

 protected:
  void initializeGL() override { glGenTextures(1, &mTexture); }
  void paintGL() override {
    ++mPainted;
    glViewport(0, 0, kPictureWidth, kPictureHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!mPicture) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // In the picture's own layout (RGBA, or RGB as a clip's frames are), rows as it packs them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(mPicture->getPacking()));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPictureWidth, kPictureHeight, 0,
                 mPicture->getPixelFormat(), GL_UNSIGNED_BYTE, mPicture->data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }

 private:
  GLuint mTexture = 0;
  osg::Image* mPicture = nullptr;
  long mPainted = 0;
};

inline double millisecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Whether the screen shows the picture in the widget (its bottom row first, as drawn upright).
inline bool showsPicture(QWidget& widget, const osg::Image& picture) {
  QApplication::processEvents();
  const QWidget* window = widget.window();
  const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
  for (const QPoint at : {QPoint(100, 100), QPoint(kPictureWidth - 7, 5),
                          QPoint(640, kPictureHeight - 3)}) {
    const unsigned char* expected = picture.data(at.x(), kPictureHeight - 1 - at.y());
    const QRgb pixel = shown.pixel(widget.mapTo(window, at));
    if (std::abs(qRed(pixel) - expected[0]) > 2 || std::abs(qGreen(pixel) - expected[1]) > 2 ||
        std::abs(qBlue(pixel) - expected[2]) > 2) {
      return false;
    }
  }
  return true;
}

// Shows the pictures in turn in the view and in the plain widget for the warm-up, checks that
// each window then shows the last of them (timing a path that shows the wrong picture would say
// nothing), and times the two in turns, one picture each per iteration, so that the load of a
// shared machine falls on both alike: the counters "<view>_ms" and "plain_ms" per picture and
// "ratio", the view's time over the plain widget's. The show functions answer whether the
// picture was drawn.
inline void timeAgainstPlain(benchmark::State& state,
                             const std::vector<osg::ref_ptr<osg::Image>>& pictures, int warmUp,
                             const std::string& view, QWidget& viewWidget,
                             const std::function<bool(osg::Image*)>& showInView,
                             PlainPictureWidget& plain,
                             const std::function<bool(osg::Image*)>& showInPlain) {
  const auto pictureOf = [&](long i) { return pictures[i % pictures.size()].get(); };
  bool drawn = true;
  for (int i = 0; i < warmUp; ++i) {
    drawn &= showInView(pictureOf(i));
    drawn &= showInPlain(pictureOf(i));
  }
  const osg::Image& last = *pictureOf(warmUp - 1);
  if (!drawn || !showsPicture(viewWidget, last) || !showsPicture(plain, last)) {
    state.SkipWithError("a window does not show the picture it was given");
    return;
  }
  double viewMs = 0;
  double plainMs = 0;
  long frames = 0;
  for (auto _ : state) {
    osg::Image* picture = pictureOf(frames);
    viewMs += millisecondsOf([&] { drawn &= showInView(picture); });
    plainMs += millisecondsOf([&] { drawn &= showInPlain(picture); });
    ++frames;
  }
  if (!drawn) state.SkipWithError("a picture was not drawn");
  state.counters[view + "_ms"] = viewMs / frames;
  state.counters["plain_ms"] = plainMs / frames;
  state.counters["ratio"] = viewMs / plainMs;
}

}  // namespace marquelle::bench
