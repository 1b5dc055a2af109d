/*
 * Adds a live preview to the shared clip properties dialog. Changes of strategy, parameter or
 * frame end in updateImage, which guards refresh; refresh renders the chosen frame, hands it to
 * the image view and then centres the view on the action. Nothing is rendered unless the preview
 * is switched on, a background input exists and the image view could be created. The slider and
 * spin box count frames from 1, while the renderer and the camera move count from 0.
 */
#include "app/handlers/foreground_clip_properties_dialog.h"

#include <exception>
#include <vector>

#include <osg/Image>
#include <osg/Matrixd>
#include <osg/Vec4d>

#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include "app/common/imagewidget/image_widget.h"
#include "app/common/parameters_widget.h"
#include "app/models/clips/camera_move.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/output/foreground_preview.h"
#include "core/diagnostics/logger.h"
#include "ui_output_clip_properties.h"

namespace marquelle::app::handlers {

namespace {

// The function-local static looks the logger up once, on the first call, and reuses the pointer
// afterwards.
core::diagnostics::Logger* logger() {
  static core::diagnostics::Logger* const log =
      core::diagnostics::getLogger("app.handlers.foregroundpreview");
  return log;
}

}  // namespace

ForegroundClipPropertiesDialog::ForegroundClipPropertiesDialog(const Properties& properties,
                                                               models::ForegroundClipNode* node)
    : ClipPropertiesDialog(properties, node), mForegroundNode(node) {
  try {
    mImageView = new common::ImageWidget;
    mImageView->setMinimumWidth(400);
    mImageView->setObjectName("imageView");
    mImageView->setWhatsThis(
        tr("A preview of the image that will be generated when the parameters are applied"));
    mUi->imageViewLayout->addWidget(mImageView);
    connect(mUi->showAlpha, &QPushButton::toggled, mImageView, &common::ImageWidget::showAlpha);
  } catch (const std::exception&) {
    // Without OpenGL there is nothing to preview in; the rest of the dialog works.
    mImageView = nullptr;
  }
  connect(mUi->fileBrowseButton, &QPushButton::clicked, this,
          &ForegroundClipPropertiesDialog::selectOutputClipDirectory);
  connect(mUi->strategyComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &ForegroundClipPropertiesDialog::strategySelected);
  // The combo box already has a selection whose change signal this class was not connected to, so
  // the page is matched to it by hand.
  mParamsStack->setCurrentIndex(mUi->strategyComboBox->currentIndex());
  updateImage();
  const int frames = node->getCameraMoveFrameCount();
  // The upper limit is at least 1, so a move without frames still gives the valid range 1 to 1.
  mUi->frameSlider->setRange(1, std::max(1, frames));
  // With tracking off, dragging emits valueChanged only on release, which avoids a render for each
  // position passed.
  mUi->frameSlider->setTracking(false);
  mUi->frameSlider->setValue(1);
  mUi->frameSpinBox->setRange(1, std::max(1, frames));
  mUi->frameSpinBox->setValue(1);
  mPreviewInput = node->makeBackground();
  connect(mUi->previewButton, &QPushButton::clicked, this,
          &ForegroundClipPropertiesDialog::previewImage);
  connect(mUi->updatePreview, &QPushButton::clicked, this,
          &ForegroundClipPropertiesDialog::updateImage);
  connect(mUi->frameSlider, &QSlider::valueChanged, this,
          &ForegroundClipPropertiesDialog::frameChanged);
  connect(mUi->frameSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
          &ForegroundClipPropertiesDialog::frameChanged);
  // The static_cast relies on each page in mParamWidgets being a ParametersWidget; a page of
  // another type would make it undefined behaviour.
  for (QWidget* page : mParamWidgets) {
    connect(static_cast<common::ParametersWidget*>(page),
            &common::ParametersWidget::paramValueChanged, this,
            &ForegroundClipPropertiesDialog::updateImage);
  }
  // Calls refresh directly, not updateImage, so that a failure here reaches the code constructing
  // the dialog instead of the log.
  refresh();
}

ForegroundClipPropertiesDialog::~ForegroundClipPropertiesDialog() = default;

void ForegroundClipPropertiesDialog::selectOutputClipDirectory() { selectDirectory(); }

void ForegroundClipPropertiesDialog::strategySelected(int index) {
  if (!showStrategyPage(index)) return;
  updateImage();
}

void ForegroundClipPropertiesDialog::previewImage() {
  // Flips the panel's visibility. Without a background input the result is always false, so the
  // button cannot open the panel.
  mPreview = mPreviewInput != nullptr && !mUi->imageViewWidget->isVisible();
  mUi->imageViewWidget->setVisible(mPreview);
  if (mPreview) updateImage();
}

void ForegroundClipPropertiesDialog::frameChanged(int frame) {
  // Both controls lead back to this slot. Without the blockers, moving the slider would change the
  // spin box, whose signal would enter here again and render the same frame twice.
  const QSignalBlocker sliderBlock(mUi->frameSlider);
  const QSignalBlocker spinBlock(mUi->frameSpinBox);
  mUi->frameSlider->setValue(frame);
  mUi->frameSpinBox->setValue(frame);
  updateImage();
}

void ForegroundClipPropertiesDialog::updateImage() {
  try {
    refresh();
  } catch (const std::exception& error) {
    logger()->beginReport(core::diagnostics::level::Error)
        << "the foreground preview failed: " << error.what();
  }
}

void ForegroundClipPropertiesDialog::refresh() {
  if (!mPreview || !mPreviewInput || !mImageView) return;
  // The strategy page is unloaded into a local copy, and the renderer gets that copy's toolset in
  // place of the one in mProperties.
  Properties working = mProperties;
  unloadStrategy(working.mToolset.mStrategy);
  const int frame = mUi->frameSlider->value();
  osg::ref_ptr<osg::Image> image = new osg::Image;
  models::renderForegroundPreview(*mPreviewInput, working.mToolset, frame - 1, *image);
  mImageView->setImage(image.get());
  centerImageOnAction();
}

void ForegroundClipPropertiesDialog::centerImageOnAction() {
  if (!mImageView) return;
  const int frame = mUi->frameSlider->value() - 1;
  models::CameraMoveNode* move = nullptr;
  // Climbs from the foreground node to the nearest camera move above it; without one the view
  // keeps its position.
  for (framework::BaseNode* node = mForegroundNode; node && !move; node = node->parent()) {
    move = dynamic_cast<models::CameraMoveNode*>(node);
  }
  if (!move) return;
  std::vector<models::StreamNode*> streams;
  move->getActionStreamNodes(streams);
  // The first stream with both a clip and a non-empty region decides the centre; later streams are
  // not consulted.
  for (models::StreamNode* stream : streams) {
    const models::CameraMoveNode::ActionRegion action = move->getActionRegion(frame, *stream);
    models::VideoClipModel* clip = action.mVideoClipModel;
    if (!clip || action.mRegion == core::geometry::region::Region()) continue;
    const auto bounds = action.mRegion.getBounds();
    const double cx = bounds.mX + 0.5 * bounds.mWidth;
    const double cy = bounds.mY + 0.5 * bounds.mHeight;
    const double width = clip->getFrameWidth();
    const double height = clip->getFrameHeight();
    const double aspect = clip->getPixelAspectRatio();
    // Maps the pixel to coordinates centred on the frame, in units of half its width and with both
    // signs flipped. For a width of 1920, cx = 125 gives -2 * (125 - 959.5) / 1920, about 0.87;
    // the middle, 959.5, gives 0.
    const float xn = float(-2.0 * (cx - 0.5 * (width - 1)) / width);
    const float yn = float(-2.0 * (cy - 0.5 * (height - 1)) / (width * aspect));
    models::CameraMove* sourceMove = clip->getCameraMove();
    if (!sourceMove) return;
    const double focal = sourceMove->getFocalLength(action.mFrameIndex);
    const osg::Matrixd transform = sourceMove->getRelativeTransform(0, action.mFrameIndex);
    // OSG multiplies the row vector from the left of the matrix; the division by w below turns the
    // homogeneous result back into a point.
    const osg::Vec4d p = osg::Vec4d(xn, yn, float(focal), 1.0) * transform;
    const core::geometry::Point3<double> q(float(p.x() / p.w()), float(p.y() / p.w()),
                                           float(p.z() / p.w()));
    // The inverse rotation expresses the point in the orientation of the output camera at this
    // frame.
    const core::geometry::Point3<double> r = move->getRotation(frame).inverse().rotate(q);
    const double outputFocal = move->getFocalLength(frame);
    const double ox = r.mX * outputFocal / focal;
    const double oy = r.mY * outputFocal / focal;
    const double outputWidth = move->getFrameWidth();
    const double outputHeight = move->getFrameHeight();
    // Reverses the earlier mapping for the output frame. Both axes scale by half the width, as the
    // normalised unit is based on width: for 1920 by 1080, ox = 0.5 and oy = 0.25 give 959.5 - 480
    // = 479.5 and 539.5 - 240 = 299.5.
    mImageView->centerOn(0.5 * (outputWidth - 1) - 0.5 * outputWidth * ox,
                         0.5 * (outputHeight - 1) - 0.5 * outputWidth * oy);
    return;
  }
}

// Only the dialog type is supplied here; running it and handling the command is left to the shared
// template.
bool setForegroundClipProperties(
    models::commands::SetOutputClipPropertiesCmd<models::ForegroundClipNode>* command) {
  return runClipPropertiesDialog<ForegroundClipPropertiesDialog>(command);
}

}  // namespace marquelle::app::handlers
