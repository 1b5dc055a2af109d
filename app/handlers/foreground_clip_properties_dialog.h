#pragma once

// The foreground clip's properties dialog: the clip properties dialog with a preview of one
// frame as it would be rendered (the foreground actions blended over the rendered background
// with the method and parameters being chosen), centred on where the frame's action lands in the
// output frame. The preview renders in the GUI thread; it needs a completely rendered background
// clip above the node and is empty without one. GUI thread only.

#include <memory>

#include "app/handlers/clip_properties_dialog.h"

namespace marquelle::app::common {
class ImageWidget;
}

namespace marquelle::app::models {
struct ForegroundPreview;
}

namespace marquelle::app::handlers {

class ForegroundClipPropertiesDialog : public ClipPropertiesDialog<models::ForegroundClipNode> {
  Q_OBJECT

 public:
  // Throws what the first refresh throws (for a shown preview).
  ForegroundClipPropertiesDialog(const Properties& properties, models::ForegroundClipNode* node);
  ~ForegroundClipPropertiesDialog() override;

  common::ImageWidget* getImageView() const { return mImageView; }
  bool hasPreviewInput() const { return mPreviewInput != nullptr; }

 public slots:
  void selectOutputClipDirectory();
  void strategySelected(int index);
  void previewImage();
  void updateImage();
  void frameChanged(int frame);
  void centerImageOnAction();

 private:
  // The slots Qt calls must not throw: a failed refresh leaves the view as it was.
  void refresh();

  models::ForegroundClipNode* mForegroundNode;
  std::unique_ptr<models::ForegroundPreview> mPreviewInput;
  common::ImageWidget* mImageView = nullptr;
};

}  // namespace marquelle::app::handlers
