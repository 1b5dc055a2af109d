#pragma once

// Decoding of a video track's packets into pictures.

namespace marquelle::core::ffmpeg {

class Decompressor {
 public:
  // Picture types, numbered as FFmpeg numbers them.
  enum FrameType : int {
    NoFrameType = -1,
    IntraFrame = 1,
    PredictedFrame = 2,
    BidirectionalFrame = 3,
    SpriteFrame = 4,  // sprite with global motion compensation
    SwitchingIntraFrame = 5,
    SwitchingPredictedFrame = 6,
    BiFrame = 7,
  };
};

}  // namespace marquelle::core::ffmpeg
