// The archive library's instantiations for the node kinds and shapes of app/models. Each form
// refuses a class version it does not know with "incorrect serialization class version <class>"
// (the control frame and the project read versions 0 to 2; the reader refuses newer ones with the
// library's message). A node checks its version after its base part,
// whose read puts the node in the read's LoadScope, so that a refused node is destroyed with the
// read's other nodes.

#include "app/models/persistence/archived_forms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/node.h"
#include "app/framework/node_serialization.h"
#include "app/framework/qstring_serialization.h"
#include "app/models/clips/analysed_camera_move.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/base_movie_child_node.h"
#include "app/models/nodes/base_movie_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/conditioned_clip_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/renderable_node.h"
#include "app/models/nodes/rolling_shutter_node_impl.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/shape_subject.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "app/models/persistence/footage_search.h"
#include "app/models/persistence/output_clip_forms.h"
#include "core/analyser/focal_length_model.h"
#include "core/analyser/geometry_archive.h"
#include "core/analyser/tool_set.h"
#include "core/archive/xml_input_archive.h"
#include "core/clip/analysis_results_archive.h"
#include "core/clip/camera_geometry_analyser.h"
#include "core/clip/frame_conditioner_archive.h"
#include "core/exception/exception.h"
#include "core/movie/movie.h"
#include "core/movie/video_track.h"
#include "core/sequence/sequence_archive.h"
#include "core/utils/path_grammar.h"
#include "core/utils/pathname.h"
#include "core/utils/pathname_archive.h"

namespace marquelle::app::models::persistence {

namespace {

// The shape whose read is under way. The archive library neither destroys nor frees an object
// whose load threw once it was constructed, so the shape list destroys it.
thread_local ShapeSubject* tShapeInReading = nullptr;

// Whether every frame is a row of the clip; without a clip there is no row.
bool areRowsOf(const std::vector<int>& frames, VideoClip* clip) {
  const int count = clip != nullptr ? clip->getFrameCount() : 0;
  return std::all_of(frames.begin(), frames.end(),
                     [count](int frame) { return frame >= 0 && frame < count; });
}

}  // namespace

// A control frame's shapes in the form the archive library gives a std::vector of shape pointers
// ("count", "item_version", then each "item"), read one shape at a time into the frame's
// ownership: a vector read whole would leak the shapes read before a damaged one, and own a shape
// twice that the file lists twice.
struct ShapeList {
  ControlFrameNode* frame;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    std::vector<ShapeSubject*> shapes;
    frame->getShapePointers(shapes);
    const boost::serialization::collection_size_type count(shapes.size());
    const boost::serialization::item_version_type item_version(0);
    archive << BOOST_SERIALIZATION_NVP(count);
    archive << BOOST_SERIALIZATION_NVP(item_version);
    for (ShapeSubject* shape : shapes) archive << boost::serialization::make_nvp("item", shape);
  }

  template <class Archive>
  void load(Archive& archive, unsigned int /*version*/) {
    boost::serialization::collection_size_type count;
    archive >> BOOST_SERIALIZATION_NVP(count);
    boost::serialization::item_version_type item_version(0);
    if (boost::archive::library_version_type(3) < archive.get_library_version())
      archive >> BOOST_SERIALIZATION_NVP(item_version);
    for (std::size_t i = 0; i < count; ++i) {
      ShapeSubject* shape = nullptr;
      tShapeInReading = nullptr;
      try {
        archive >> boost::serialization::make_nvp("item", shape);
      } catch (...) {
        delete tShapeInReading;
        tShapeInReading = nullptr;
        throw;
      }
      tShapeInReading = nullptr;
      frame->adoptReadShape(shape);
    }
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

namespace {

// The clip whose read is under way, as its form tells (noteClipRead).
thread_local VideoClipModel* tClipInReading = nullptr;

}  // namespace

void noteClipRead(VideoClipModel& clip) { tClipInReading = &clip; }

// A node's clip member in the archive library's form of a scoped pointer: the member's element
// holds one element "scoped_ptr" with the clip as a polymorphic VideoClipModel pointer. The node
// owns the clip read at once (the previous one destroyed); a clip the file refers to again (it
// would get two owners) and a model that is not a video clip are refused with
// "<owner>, invalid clip in archive", and a clip whose own read threw is destroyed.
struct ClipMember {
  std::unique_ptr<VideoClip>* clip;
  const char* owner;
  // In place of `clip`, for a member held as a model.
  std::unique_ptr<VideoClipModel>* model = nullptr;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    VideoClipModel* scoped_ptr = model != nullptr ? model->get() : clip->get();
    archive << BOOST_SERIALIZATION_NVP(scoped_ptr);
  }

  template <class Archive>
  void load(Archive& archive, unsigned int /*version*/) {
    VideoClipModel* scoped_ptr = nullptr;
    tClipInReading = nullptr;
    try {
      archive >> BOOST_SERIALIZATION_NVP(scoped_ptr);
    } catch (...) {
      delete tClipInReading;
      tClipInReading = nullptr;
      throw;
    }
    const bool fresh = scoped_ptr == nullptr || scoped_ptr == tClipInReading;
    tClipInReading = nullptr;
    core::exception::throwUnless(fresh, std::string(owner) + ", invalid clip in archive");
    std::unique_ptr<VideoClipModel> read(scoped_ptr);
    auto* videoClip = dynamic_cast<VideoClip*>(read.get());
    core::exception::throwUnless(read == nullptr || videoClip != nullptr,
                                 std::string(owner) + ", invalid clip in archive");
    read.release();
    if (model != nullptr) {
      model->reset(videoClip);
    } else {
      clip->reset(videoClip);
    }
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

namespace {

// The clip whose analysed camera move is being read, and the move constructed by that read.
thread_local VideoClip* tMoveOwner = nullptr;
thread_local AnalysedCameraMove* tMoveInReading = nullptr;

}  // namespace

// A clip's analysed camera move in the archive library's form of a scoped pointer (element
// "scoped_ptr" holding an AnalysedCameraMove pointer). The clip owns exactly the move this read
// constructed: a reference to another one would give it two owners.
struct MoveMember {
  std::unique_ptr<AnalysedCameraMove>* move;
  VideoClip* owner;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    AnalysedCameraMove* scoped_ptr = move->get();
    archive << BOOST_SERIALIZATION_NVP(scoped_ptr);
  }

  template <class Archive>
  void load(Archive& archive, unsigned int /*version*/) {
    AnalysedCameraMove* scoped_ptr = nullptr;
    // A clip read inside the move's own read (through a forged pointer) has its own move.
    VideoClip* const outerOwner = tMoveOwner;
    AnalysedCameraMove* const outerMove = tMoveInReading;
    tMoveOwner = owner;
    tMoveInReading = nullptr;
    try {
      archive >> BOOST_SERIALIZATION_NVP(scoped_ptr);
    } catch (...) {
      // The library leaves a move it made to whoever throws after it was made (a later part of
      // its element damaged): no clip owns it yet.
      delete tMoveInReading;
      tMoveOwner = outerOwner;
      tMoveInReading = outerMove;
      throw;
    }
    AnalysedCameraMove* const made = tMoveInReading;
    const bool fresh = scoped_ptr == nullptr || scoped_ptr == made;
    tMoveOwner = outerOwner;
    tMoveInReading = outerMove;
    if (!fresh) delete made;
    core::exception::throwUnless(fresh, "VideoClip, invalid camera move in archive");
    move->reset(scoped_ptr);
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

namespace {

// The last render report whose read began, and the camera move whose read ended last.
thread_local RenderProgress* tProgressInReading = nullptr;
thread_local CameraMoveNode* tMoveNodeRead = nullptr;

}  // namespace

void noteProgressRead(RenderProgress& progress) { tProgressInReading = &progress; }

// A renderable node's last render report in the archive library's form of a scoped pointer
// (element "scoped_ptr" holding a RenderProgress pointer). The node owns exactly the report this
// read made; a report the file refers to again would have two owners.
struct ProgressMember {
  std::unique_ptr<RenderProgress>* progress;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    RenderProgress* scoped_ptr = progress->get();
    archive << BOOST_SERIALIZATION_NVP(scoped_ptr);
  }

  template <class Archive>
  void load(Archive& archive, unsigned int /*version*/) {
    RenderProgress* scoped_ptr = nullptr;
    tProgressInReading = nullptr;
    try {
      archive >> BOOST_SERIALIZATION_NVP(scoped_ptr);
    } catch (...) {
      delete tProgressInReading;
      tProgressInReading = nullptr;
      throw;
    }
    const bool fresh = scoped_ptr == nullptr || scoped_ptr == tProgressInReading;
    tProgressInReading = nullptr;
    core::exception::throwUnless(fresh, "RenderableNode, invalid render progress in archive");
    progress->reset(scoped_ptr);
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// A renderable node's camera-move copy in the archive library's form of a scoped pointer
// (element "scoped_ptr" holding a CameraMoveNode pointer). What is read must be a move this read
// made, outside the tree: a reference to a node of the tree, or to a copy read before, would give
// it two owners. The read gives the move to `read`; the node takes it.
struct MoveCopyMember {
  CameraMoveNode* copy;
  CameraMoveNode** read;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    CameraMoveNode* scoped_ptr = copy;
    archive << BOOST_SERIALIZATION_NVP(scoped_ptr);
  }

  template <class Archive>
  void load(Archive& archive, unsigned int /*version*/) {
    CameraMoveNode* scoped_ptr = nullptr;
    tMoveNodeRead = nullptr;
    archive >> BOOST_SERIALIZATION_NVP(scoped_ptr);
    // The read's scope destroys a move it made and nobody took.
    const bool fresh = scoped_ptr == nullptr ||
                       (scoped_ptr == tMoveNodeRead && scoped_ptr->parent() == nullptr);
    tMoveNodeRead = nullptr;
    core::exception::throwUnless(fresh, "RenderableNode, invalid camera move copy in archive");
    *read = scoped_ptr;
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// A conditioned clip's conditioner in the archive library's form of a std::shared_ptr (class
// version 1, element "px" holding the conditioner as a polymorphic pointer). The node owns
// exactly the conditioner this read made: one the file refers to again would be shared with a
// node that writes through it on its own thread, and a conditioner whose read threw (its movie
// missing, say) is destroyed. Version 0 was the form of another pointer kind, never in our files.
struct ConditionerMember {
  std::shared_ptr<core::clip::FrameConditioner>* conditioner;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    core::clip::FrameConditioner* px = conditioner->get();
    archive << BOOST_SERIALIZATION_NVP(px);
  }

  template <class Archive>
  void load(Archive& archive, unsigned int version) {
    core::exception::throwUnless(version == 1,
                                 "ConditionedClipNode, invalid frame conditioner in archive");
    core::clip::FrameConditioner* px = nullptr;
    core::clip::conditionerInReading = nullptr;
    try {
      archive >> BOOST_SERIALIZATION_NVP(px);
    } catch (...) {
      delete core::clip::conditionerInReading;
      core::clip::conditionerInReading = nullptr;
      throw;
    }
    const bool fresh = px == nullptr || px == core::clip::conditionerInReading;
    core::clip::conditionerInReading = nullptr;
    core::exception::throwUnless(fresh, "ConditionedClipNode, invalid frame conditioner in archive");
    conditioner->reset(px);
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// A camera move's cue cards in the form the archive library gives a std::map from stream-node
// pointers to values ("count", "item_version", then each "item" holding "first" and "second"),
// Value the cue card or, in version-1 files, the timing alone. Written in the order of the tree,
// not of the pointers, so that saving one project twice gives one text; read one entry at a time,
// so that a key that is no stream is refused before anything uses it.
template <class Value>
struct CueCardTable {
  std::vector<std::pair<framework::BaseNode*, Value>> entries;

  template <class Archive>
  void save(Archive& archive, unsigned int /*version*/) const {
    const boost::serialization::collection_size_type count(entries.size());
    const boost::serialization::item_version_type item_version(0);
    archive << BOOST_SERIALIZATION_NVP(count);
    archive << BOOST_SERIALIZATION_NVP(item_version);
    for (const auto& [stream, value] : entries) {
      const std::pair<framework::BaseNode* const, Value> item(stream, value);
      archive << BOOST_SERIALIZATION_NVP(item);
    }
  }

  template <class Archive>
  void load(Archive& archive, unsigned int /*version*/) {
    boost::serialization::collection_size_type count;
    archive >> BOOST_SERIALIZATION_NVP(count);
    boost::serialization::item_version_type item_version(0);
    if (boost::archive::library_version_type(3) < archive.get_library_version())
      archive >> BOOST_SERIALIZATION_NVP(item_version);
    entries.clear();
    for (std::size_t i = 0; i < count; ++i) {
      // The std::map's own item type, so that the class identities follow the library's.
      std::pair<framework::BaseNode* const, Value> item(nullptr, Value());
      archive >> BOOST_SERIALIZATION_NVP(item);
      // The reader lets only nodes through a node pointer; any node kind but a stream would be
      // taken for one at the link restoration.
      core::exception::throwUnless(dynamic_cast<StreamNode*>(item.first) != nullptr,
                                   "CameraMoveNode, invalid cue card in archive");
      entries.emplace_back(item.first, item.second);
    }
  }
  BOOST_SERIALIZATION_SPLIT_MEMBER()
};

}  // namespace marquelle::app::models::persistence

namespace boost::serialization {

// The control frames and cue cards of a camera move; the type has no archive code of its own.
template <class Archive>
void serialize(Archive& archive, marquelle::app::models::CameraMoveNode::FrameInfo& info,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version CameraMoveNode::FrameInfo");
  archive& make_nvp("mFocalLength", info.mFocalLength);
  if constexpr (Archive::is_loading::value)
    marquelle::core::exception::throwUnless(
        marquelle::core::analyser::isValidFocalLength(info.mFocalLength),
        "CameraMoveNode::FrameInfo, invalid mFocalLength in project file");
  archive& make_nvp("mRotation", info.mRotation);
  archive& make_nvp("mFrameCount", info.mFrameCount);
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::CameraMoveNode::CueCard& card,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version CameraMoveNode::CueCard");
  archive& make_nvp("mTiming", card.mTiming);
  archive& make_nvp("mFreezeBefore", card.mFreezeBefore);
  archive& make_nvp("mFreezeAfter", card.mFreezeAfter);
}

// The settings of an analysis and of a rolling-shutter model; the types have no archive code of
// their own. The counts size the analysis threads and the slices of every frame.
template <class Archive>
void serialize(Archive& archive, marquelle::core::clip::CameraGeometryAnalyser::ToolSet& tools,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version CameraGeometryAnalyser::ToolSet");
  archive& make_nvp("AnalyserToolSet", base_object<marquelle::core::analyser::ToolSet>(tools));
  archive& make_nvp("mNumberOfThreads", tools.mNumberOfThreads);
  marquelle::core::exception::throwUnless(
      tools.mNumberOfThreads >= 0 && tools.mNumberOfThreads <= 1024,
      "invalid analysis settings in project file");
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::AnalysisNode::ToolSet& tools,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version AnalysisNode::ToolSet");
  archive& make_nvp("mToolSet", tools.mToolSet);
}

template <class Archive>
void serialize(Archive& archive, marquelle::app::models::RollingShutterNode::ToolSet& tools,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version RollingShutterNode::ToolSet");
  archive& make_nvp("mSliceCount", tools.mSliceCount);
  archive& make_nvp("mRate", tools.mRate);
  marquelle::core::exception::throwUnless(tools.mSliceCount <= 16384,
                                          "invalid rolling shutter settings in project file");
}

// An analysed camera move has no fields of its own: it is constructed from the results and the
// clip written ahead of it.
template <class Archive>
void serialize(Archive& /*archive*/, marquelle::app::models::AnalysedCameraMove& /*move*/,
               const unsigned int version) {
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect serialization class version AnalysedCameraMove");
}

template <class Archive>
void save_construct_data(Archive& archive, const marquelle::app::models::AnalysedCameraMove* move,
                         const unsigned int /*version*/) {
  const marquelle::core::clip::AnalysisResults& results = move->getAnalysisResults();
  archive << make_nvp("AnalysisResults", results);
  marquelle::app::models::VideoClip* clip =
      dynamic_cast<marquelle::app::models::VideoClip*>(move->getClip());
  archive << make_nvp("clip", clip);
}

template <class Archive>
void load_construct_data(Archive& archive, marquelle::app::models::AnalysedCameraMove* move,
                         const unsigned int version) {
  // The library leaves the memory it allocated for the move to whoever throws here.
  struct Allocation {
    void* memory;
    ~Allocation() { ::operator delete(memory); }
  } allocation{move};
  marquelle::core::exception::throwUnless(
      version == 1, "incorrect load_construct_data class version AnalysedCameraMove");
  marquelle::core::clip::AnalysisResults results;
  archive >> make_nvp("AnalysisResults", results);
  marquelle::app::models::VideoClip* clip = nullptr;
  archive >> make_nvp("clip", clip);
  // The move belongs to the clip whose read is under way; any other pointer, forged or not,
  // would make it speak for a clip that does not hold it.
  marquelle::core::exception::throwUnless(
      clip != nullptr && clip == marquelle::app::models::persistence::tMoveOwner,
      "AnalysedCameraMove, invalid clip in archive");
  ::new (move) marquelle::app::models::AnalysedCameraMove(clip, results);
  allocation.memory = nullptr;
  marquelle::app::models::persistence::tMoveInReading = move;
}

}  // namespace boost::serialization

// As a std::vector is written: with its class information, never tracked.
BOOST_CLASS_TRACKING(marquelle::app::models::persistence::ShapeList,
                     boost::serialization::track_never)
BOOST_CLASS_VERSION(marquelle::app::models::persistence::ShapeList, 0)
BOOST_CLASS_TRACKING(marquelle::app::models::persistence::ClipMember,
                     boost::serialization::track_never)
BOOST_CLASS_VERSION(marquelle::app::models::persistence::ClipMember, 0)
BOOST_CLASS_TRACKING(marquelle::app::models::persistence::MoveMember,
                     boost::serialization::track_never)
BOOST_CLASS_VERSION(marquelle::app::models::persistence::MoveMember, 0)
// As a std::shared_ptr is written.
BOOST_CLASS_TRACKING(marquelle::app::models::persistence::ConditionerMember,
                     boost::serialization::track_never)
BOOST_CLASS_VERSION(marquelle::app::models::persistence::ConditionerMember, 1)
BOOST_CLASS_TRACKING(marquelle::app::models::persistence::ProgressMember,
                     boost::serialization::track_never)
BOOST_CLASS_VERSION(marquelle::app::models::persistence::ProgressMember, 0)
BOOST_CLASS_TRACKING(marquelle::app::models::persistence::MoveCopyMember,
                     boost::serialization::track_never)
BOOST_CLASS_VERSION(marquelle::app::models::persistence::MoveCopyMember, 0)
BOOST_CLASS_VERSION(marquelle::app::models::AnalysedCameraMove, 1)
BOOST_CLASS_VERSION(marquelle::core::clip::CameraGeometryAnalyser::ToolSet, 1)
// As a std::map is written.
template <class Value>
struct boost::serialization::tracking_level<
    marquelle::app::models::persistence::CueCardTable<Value>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<track_never> type;
  BOOST_STATIC_CONSTANT(int, value = tracking_level::type::value);
};

BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::Project, "Project")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::StreamsNode, "Streams")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::StreamNode, "Stream")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::ControlFrameNode, "ControlFrame")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::PolygonSubject, "Polygon")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::RectangleSubject, "Rectangle")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::VideoClipNode, "SubClip")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::AnalysableNode, "AnalysableNode")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::ImportedMovieNode, "ImportedMovie")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::CameraMoveNode, "CameraMoveNode")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::SceneNode, "SceneNode")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::VideoClip, "VideoClip")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::AnalysedCameraMove, "AnalysedCameraMove")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::AnalysisNodeImpl, "AnalysisNodeImpl")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::RollingShutterNodeImpl, "RollingShutterNodeImpl")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::RenderableNode, "RenderableNode")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::OutputClipNode, "OutputClipNode")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::BackgroundClipNode, "BackgroundClipNode")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::ForegroundClipNode, "ForegroundClipNode")
BOOST_CLASS_EXPORT_KEY2(marquelle::app::models::ConditionedClipNode, "ConditionedClipNode")

namespace marquelle::app::models {

using boost::serialization::base_object;
using boost::serialization::make_nvp;
using core::exception::throwUnless;

template <class Archive>
void BaseMovieNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("Node", base_object<framework::Node>(*this));
  throwUnless(version == 1, "incorrect serialization class version BaseMovieNode");
}

template <class Archive>
void BaseMovieChildNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version BaseMovieChildNode");
}

template <class Archive>
void Project::save(Archive& archive, unsigned int /*version*/) const {
  // Relative names are made against the project file's folder, which exists whether or not the
  // file does yet; a base that cannot be set must not leave another project's in place.
  const std::string base =
      mUseRelativePaths ? core::utils::parentDirectory(framework::absoluteFilename(mFilename)) : "";
  throwUnless(core::utils::Pathname::setSerializationBase(base),
              "Project, the project file's folder cannot be the base of its path names");
  archive << make_nvp("Project", base_object<framework::Node>(*this));
  archive << BOOST_SERIALIZATION_NVP(mUseRelativePaths);
}

template <class Archive>
void Project::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones); before version 2
  // path names were absolute.
  archive >> make_nvp("Project", base_object<framework::Node>(*this));
  mUseRelativePaths = false;
  if (version == 2) archive >> BOOST_SERIALIZATION_NVP(mUseRelativePaths);
}

template <class Archive>
void StreamsNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version StreamsNode");
  archive& BOOST_SERIALIZATION_NVP(mStreamType);
}

template <class Archive>
void StreamNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version StreamNode");
  archive& BOOST_SERIALIZATION_NVP(mInterpolationMethod);
}

template <class Archive>
void ControlFrameNode::save(Archive& archive, unsigned int /*version*/) const {
  archive << make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  const persistence::ShapeList shapes{const_cast<ControlFrameNode*>(this)};
  archive << BOOST_SERIALIZATION_NVP(shapes);
  archive << BOOST_SERIALIZATION_NVP(mFrame);
  archive << BOOST_SERIALIZATION_NVP(mWidth);
  archive << BOOST_SERIALIZATION_NVP(mHeight);
}

template <class Archive>
void ControlFrameNode::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones); before version 2
  // the frame size was not stored, and the link restoration takes the clip's.
  archive >> make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  persistence::ShapeList shapes{this};
  archive >> BOOST_SERIALIZATION_NVP(shapes);
  archive >> BOOST_SERIALIZATION_NVP(mFrame);
  if (version > 1) {
    archive >> BOOST_SERIALIZATION_NVP(mWidth);
    archive >> BOOST_SERIALIZATION_NVP(mHeight);
  }
  connectShapes();
}

template <class Archive>
void ShapeSubject::serialize(Archive& archive, unsigned int version) {
  throwUnless(version == 1, "incorrect serialization class version ShapeSubject");
  archive& BOOST_SERIALIZATION_NVP(mEditCmd);
  if (Archive::is_loading::value && mEditCmd) createCommands();
}

template <class Archive>
void PolygonSubject::serialize(Archive& archive, unsigned int version) {
  if (Archive::is_loading::value) persistence::tShapeInReading = this;
  throwUnless(version == 1, "incorrect serialization class version PolygonSubject");
  archive& make_nvp("ShapeSubject", base_object<ShapeSubject>(*this));
  archive& BOOST_SERIALIZATION_NVP(mPolygon);
}

template <class Archive>
void RectangleSubject::serialize(Archive& archive, unsigned int version) {
  if (Archive::is_loading::value) persistence::tShapeInReading = this;
  throwUnless(version == 1, "incorrect serialization class version RectangleSubject");
  archive& make_nvp("ShapeSubject", base_object<ShapeSubject>(*this));
  archive& BOOST_SERIALIZATION_NVP(mRect);
}

template <class Archive>
void VideoClipNode::save(Archive& archive, unsigned int /*version*/) const {
  archive << make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  const persistence::ClipMember mModel{const_cast<std::unique_ptr<VideoClip>*>(&this->mModel),
                                       "VideoClipNode"};
  archive << BOOST_SERIALIZATION_NVP(mModel);
}

template <class Archive>
void VideoClipNode::load(Archive& archive, unsigned int version) {
  archive >> make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version VideoClipNode");
  persistence::ClipMember mModel{&this->mModel, "VideoClipNode"};
  archive >> BOOST_SERIALIZATION_NVP(mModel);
}

template <class Archive>
void AnalysableNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("VideoClipNode", base_object<VideoClipNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version AnalysableNode");
}

template <class Archive>
void ImportedMovieNode::save(Archive& archive, unsigned int /*version*/) const {
  archive << make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  const persistence::ClipMember mVideoClipModel{
      const_cast<std::unique_ptr<VideoClip>*>(&this->mVideoClipModel), "ImportedMovieNode"};
  archive << BOOST_SERIALIZATION_NVP(mVideoClipModel);
  archive << BOOST_SERIALIZATION_NVP(mFilenames);
}

template <class Archive>
void ImportedMovieNode::load(Archive& archive, unsigned int version) {
  archive >> make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version ImportedMovieNode");
  persistence::ClipMember mVideoClipModel{&this->mVideoClipModel, "ImportedMovieNode"};
  archive >> BOOST_SERIALIZATION_NVP(mVideoClipModel);
  archive >> BOOST_SERIALIZATION_NVP(mFilenames);
}

namespace {

// What a project file may ask of a camera move: frames no larger than the images the program
// holds, and a length whose frame positions fit an int with room to add to them.
constexpr int kMaxMoveFrameSide = 16384;
constexpr long long kMaxMoveFrames = 1LL << 30;

void collectTreeOrder(framework::BaseNode& node, std::vector<framework::BaseNode*>& order) {
  order.push_back(&node);
  for (int i = 0; i < node.childCount(); ++i) collectTreeOrder(*node.child(i), order);
}

}  // namespace

template <class Archive>
void CameraMoveNode::save(Archive& archive, unsigned int /*version*/) const {
  auto& self = const_cast<CameraMoveNode&>(*this);
  archive << make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  archive << BOOST_SERIALIZATION_NVP(mFrameWidth);
  archive << BOOST_SERIALIZATION_NVP(mFrameHeight);
  archive << BOOST_SERIALIZATION_NVP(mFrames);
  // A copy of the move alone must not reach into the streams of its scene. The streams go in
  // the tree's order; a stream outside the tree (kept alive by an undo record) would be written
  // as a node the read tree does not hold, and its card is dropped as the deleted streams' are.
  persistence::CueCardTable<CueCard> cueCards;
  if (!isTreatedAsRoot()) {
    std::map<framework::BaseNode*, CueCard> live;
    self.getCueCardMap(live);
    if (!live.empty()) {
      std::vector<framework::BaseNode*> order;
      collectTreeOrder(*self.getTopNode(), order);
      for (framework::BaseNode* node : order) {
        const auto found = live.find(node);
        if (found != live.end()) cueCards.entries.emplace_back(found->first, found->second);
      }
    }
  }
  archive << BOOST_SERIALIZATION_NVP(cueCards);
  archive << BOOST_SERIALIZATION_NVP(mFps);
}

template <class Archive>
void CameraMoveNode::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones); version 1 stored
  // the timing of each action stream alone.
  archive >> make_nvp("BaseMovieNode", base_object<BaseMovieNode>(*this));
  archive >> BOOST_SERIALIZATION_NVP(mFrameWidth);
  archive >> BOOST_SERIALIZATION_NVP(mFrameHeight);
  archive >> BOOST_SERIALIZATION_NVP(mFrames);
  // The sizes and counts size the renders and the positions of every frame.
  bool valid = mFrameWidth >= 0 && mFrameWidth <= kMaxMoveFrameSide && mFrameHeight >= 0 &&
               mFrameHeight <= kMaxMoveFrameSide;
  long long total = 0;
  for (const FrameInfo& info : mFrames) {
    valid = valid && info.mFrameCount >= 1;
    if (valid) total += info.mFrameCount;
    valid = valid && total <= kMaxMoveFrames;
  }
  throwUnless(valid, "invalid camera move in project file");
  std::map<framework::BaseNode*, CueCard> loaded;
  if (version == 1) {
    persistence::CueCardTable<int> cueCards;
    archive >> BOOST_SERIALIZATION_NVP(cueCards);
    for (const auto& [stream, timing] : cueCards.entries)
      loaded.emplace(stream, CueCard{timing, false, false});
  } else {
    persistence::CueCardTable<CueCard> cueCards;
    archive >> BOOST_SERIALIZATION_NVP(cueCards);
    for (const auto& [stream, card] : cueCards.entries) loaded.emplace(stream, card);
  }
  setLoadedCueCards(loaded);
  archive >> BOOST_SERIALIZATION_NVP(mFps);
  // The rate times every output clip of the move; a rate too small to print reads as 0.
  throwUnless(std::isfinite(mFps) && mFps > 0.0, "CameraMoveNode, invalid mFps in project file");
  updateExtent();
  createVirtualClip();
  persistence::tMoveNodeRead = this;
}

template <class Archive>
void SceneNode::serialize(Archive& archive, unsigned int version) {
  // The movie-node layers add nothing to a scene's form.
  archive& make_nvp("Node", base_object<framework::Node>(*this));
  throwUnless(version == 1, "incorrect serialization class version SceneNode");
  persistence::ClipMember mVideoClip{&this->mVideoClip, "SceneNode"};
  archive& BOOST_SERIALIZATION_NVP(mVideoClip);
  archive& BOOST_SERIALIZATION_NVP(mMeanFrameAxis);
  archive& BOOST_SERIALIZATION_NVP(mBackgroundFrames);
  if constexpr (Archive::is_loading::value)
    throwUnless(persistence::areRowsOf(mBackgroundFrames, this->mVideoClip.get()),
                "SceneNode, invalid mBackgroundFrames in project file");
  archive& BOOST_SERIALIZATION_NVP(mAlphas);
  archive& BOOST_SERIALIZATION_NVP(mHasZoom);
}

template <class Archive>
void VideoClip::save(Archive& archive, unsigned int /*version*/) const {
  // Nothing of the model is stored; the relation lets a model pointer carry a clip.
  boost::serialization::void_cast_register<VideoClip, VideoClipModel>();
  archive << BOOST_SERIALIZATION_NVP(mName);
  archive << BOOST_SERIALIZATION_NVP(mMovieFileName);
  archive << BOOST_SERIALIZATION_NVP(mDirectory);
  archive << BOOST_SERIALIZATION_NVP(mImageFiles);
  archive << BOOST_SERIALIZATION_NVP(mImageFileSpec);
  archive << BOOST_SERIALIZATION_NVP(mFrameSequence);
  archive << BOOST_SERIALIZATION_NVP(mFrameCount);
  const persistence::MoveMember mCameraMove{
      const_cast<std::unique_ptr<AnalysedCameraMove>*>(&this->mCameraMove),
      const_cast<VideoClip*>(this)};
  archive << BOOST_SERIALIZATION_NVP(mCameraMove);
  archive << BOOST_SERIALIZATION_NVP(mMargins);
}

template <class Archive>
void VideoClip::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones once their read
  // returns, as for a class without a check of its own). Before version 3 path names were plain
  // texts, taken as they stand; before version 2 there were no margins.
  boost::serialization::void_cast_register<VideoClip, VideoClipModel>();
  persistence::noteClipRead(*this);
  archive >> BOOST_SERIALIZATION_NVP(mName);
  if (version >= 3) {
    archive >> BOOST_SERIALIZATION_NVP(mMovieFileName);
    archive >> BOOST_SERIALIZATION_NVP(mDirectory);
    archive >> BOOST_SERIALIZATION_NVP(mImageFiles);
  } else {
    std::string movieFileName;
    std::string directory;
    std::vector<std::string> imageFiles;
    archive >> make_nvp("mMovieFileName", movieFileName);
    archive >> make_nvp("mDirectory", directory);
    archive >> make_nvp("mImageFiles", imageFiles);
    mMovieFileName = core::utils::Pathname(movieFileName);
    mDirectory = core::utils::Pathname(directory);
    mImageFiles.clear();
    for (std::string& file : imageFiles) mImageFiles.emplace_back(std::move(file));
  }
  archive >> BOOST_SERIALIZATION_NVP(mImageFileSpec);
  archive >> BOOST_SERIALIZATION_NVP(mFrameSequence);
  archive >> BOOST_SERIALIZATION_NVP(mFrameCount);
  // The rows are the sequence's positions.
  throwUnless(mFrameCount >= 0 && mFrameCount <= mFrameSequence.size(),
              "invalid video clip in project file");
  persistence::MoveMember mCameraMove{&this->mCameraMove, this};
  archive >> BOOST_SERIALIZATION_NVP(mCameraMove);
  if (version >= 2) archive >> BOOST_SERIALIZATION_NVP(mMargins);
  // The footage where the file says, or where a project folder moved whole puts it, or where the
  // user said it went; in a project read, footage found nowhere fails the read. Written output
  // whose images are gone, or fewer than the rows, is written again: the node drops a clip read
  // without a movie.
  const int lastFrame = mFrameCount > 0 ? mFrameSequence.valueAt(mFrameCount - 1) + 1 : 0;
  if (persistence::isReadingWrittenClip()) {
    try {
      initialise();
    } catch (const std::exception&) {
    }
    if (mMovie && mMovie->getVideoTrack().getFrameCount() < lastFrame) mMovie.reset();
    if (!mMovie) return;
  } else if (!mMovieFileName.string().empty()) {
    mMovieFileName = core::utils::Pathname(
        persistence::findFootage(mMovieFileName.string(), persistence::FootageKind::MovieFile));
  } else if (mImageFiles.empty()) {
    mDirectory = core::utils::Pathname(
        persistence::findFootage(mDirectory.string(), persistence::FootageKind::ImageFolder));
  } else {
    for (core::utils::Pathname& file : mImageFiles)
      file = core::utils::Pathname(
          persistence::findFootage(file.string(), persistence::FootageKind::ImageFile));
  }
  initialise();
  // The rows are positions in the movie as it was saved with: image files deleted since, a
  // movie replaced by a shorter one or a pattern that now matches fewer files would leave rows
  // past its end.
  const int movieFrames = mMovie->getVideoTrack().getFrameCount();
  throwUnless(lastFrame <= movieFrames,
              "VideoClip: the movie \"" + mMovie->getFileName() + "\" has " +
                  std::to_string(movieFrames) + " frames, the clip shows frames up to " +
                  std::to_string(lastFrame));
}

template <class Archive>
void AnalysisNodeImpl::save(Archive& archive, unsigned int /*version*/) const {
  // The layers between the framework node and this one add nothing to the form.
  archive << make_nvp("Node", base_object<framework::Node>(*this));
  archive << BOOST_SERIALIZATION_NVP(mToolSet);
  archive << BOOST_SERIALIZATION_NVP(mAnalysisResults);
  archive << BOOST_SERIALIZATION_NVP(mToolSetIsModified);
  archive << BOOST_SERIALIZATION_NVP(mAnalysisIsComplete);
  archive << BOOST_SERIALIZATION_NVP(mAlphas);
  const persistence::ClipMember mVideoClipModel{
      const_cast<std::unique_ptr<VideoClip>*>(&this->mVideoClipModel), "AnalysisNodeImpl"};
  archive << BOOST_SERIALIZATION_NVP(mVideoClipModel);
  archive << BOOST_SERIALIZATION_NVP(mPreviewFrames);
  archive << BOOST_SERIALIZATION_NVP(mMeanFrameAxis);
  archive << BOOST_SERIALIZATION_NVP(mMeanFrameRotation);
}

template <class Archive>
void AnalysisNodeImpl::load(Archive& archive, unsigned int version) {
  // Every version up to the current one reads (the reader refuses newer ones). Version 1 stored
  // its previews before the alphas, versions 2 and 3 none (they are computed again once the
  // clip above exists), versions before 3 no clip of their own.
  archive >> make_nvp("Node", base_object<framework::Node>(*this));
  archive >> BOOST_SERIALIZATION_NVP(mToolSet);
  archive >> BOOST_SERIALIZATION_NVP(mAnalysisResults);
  archive >> BOOST_SERIALIZATION_NVP(mToolSetIsModified);
  archive >> BOOST_SERIALIZATION_NVP(mAnalysisIsComplete);
  if (version == 1) {
    archive >> BOOST_SERIALIZATION_NVP(mPreviewFrames);
    archive >> BOOST_SERIALIZATION_NVP(mMeanFrameAxis);
  }
  archive >> BOOST_SERIALIZATION_NVP(mAlphas);
  if (version >= 3) {
    persistence::ClipMember mVideoClipModel{&this->mVideoClipModel, "AnalysisNodeImpl"};
    archive >> BOOST_SERIALIZATION_NVP(mVideoClipModel);
  }
  if (version == 2 || version == 3) mPreviewFramesPending = true;
  if (version >= 4) {
    archive >> BOOST_SERIALIZATION_NVP(mPreviewFrames);
    throwUnless(persistence::areRowsOf(mPreviewFrames, mVideoClipModel.get()),
                "AnalysisNodeImpl, invalid mPreviewFrames in project file");
    archive >> BOOST_SERIALIZATION_NVP(mMeanFrameAxis);
    archive >> BOOST_SERIALIZATION_NVP(mMeanFrameRotation);
  }
}

template <class Archive>
void RollingShutterNodeImpl::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("Node", base_object<framework::Node>(*this));
  throwUnless(version == 1, "incorrect serialization class version RollingShutterNode");
  archive& BOOST_SERIALIZATION_NVP(mToolSet);
}

template <class Archive>
void RenderableNode::serialize(Archive& archive, unsigned int version) {
  archive& make_nvp("BaseMovieChildNode", base_object<BaseMovieChildNode>(*this));
  throwUnless(version == 1, "incorrect serialization class version RenderableNode");
  persistence::ProgressMember mLastProgressUpdate{&this->mLastProgressUpdate};
  archive& BOOST_SERIALIZATION_NVP(mLastProgressUpdate);
  CameraMoveNode* read = nullptr;
  persistence::MoveCopyMember mCameraMoveNodeCopy{this->mCameraMoveNodeCopy.get(), &read};
  archive& BOOST_SERIALIZATION_NVP(mCameraMoveNodeCopy);
  if constexpr (Archive::is_loading::value) {
    // Held by this node, not by a parent: the read must neither destroy it nor let a node of the
    // tree list it as a child.
    if (read != nullptr) {
      adoptedWhileLoading(*read);
      framework::noteReadNodeOwnedApart(*read);
    }
    this->mCameraMoveNodeCopy.reset(read);
    initialise();
  }
}

namespace persistence {

// The clip kinds' form: the renderable part (which opens the clip with the properties of a new
// node), then their properties, with which the clip is opened again.
template <class Archive, class Kind>
void serializeOutputClip(Archive& archive, Kind& node, typename Kind::Properties& mProperties,
                         unsigned int version, const char* kind) {
  archive& make_nvp("RenderableNode", base_object<RenderableNode>(node));
  throwUnless(version == 1, std::string("incorrect serialization class version ") + kind);
  archive& BOOST_SERIALIZATION_NVP(mProperties);
  if constexpr (Archive::is_loading::value) node.initialise();
}

}  // namespace persistence

template <class Archive>
void OutputClipNode::serialize(Archive& archive, unsigned int version) {
  persistence::serializeOutputClip(archive, *this, mProperties, version, "OutputClipNode");
}

template <class Archive>
void BackgroundClipNode::serialize(Archive& archive, unsigned int version) {
  persistence::serializeOutputClip(archive, *this, mProperties, version, "BackgroundClipNode");
}

template <class Archive>
void ForegroundClipNode::serialize(Archive& archive, unsigned int version) {
  persistence::serializeOutputClip(archive, *this, mProperties, version, "ForegroundClipNode");
}

template <class Archive>
void ConditionedClipNode::serialize(Archive& archive, unsigned int version) {
  // The movie-node layers add nothing to the form.
  archive& make_nvp("Node", base_object<framework::Node>(*this));
  throwUnless(version == 1, "incorrect serialization class version ConditionedClipNode");
  persistence::ClipMember mSourceVideoClipModel{nullptr, "ConditionedClipNode",
                                                &this->mSourceVideoClipModel};
  archive& BOOST_SERIALIZATION_NVP(mSourceVideoClipModel);
  persistence::ClipMember mVideoClipModel{&this->mVideoClipModel, "ConditionedClipNode"};
  if constexpr (Archive::is_loading::value) {
    // The written images: gone, the clip shows its source again until it is written anew.
    const persistence::WrittenClipRead written;
    archive& BOOST_SERIALIZATION_NVP(mVideoClipModel);
    if (this->mVideoClipModel && this->mVideoClipModel->getMovie() == nullptr)
      this->mVideoClipModel.reset();
  } else {
    archive& BOOST_SERIALIZATION_NVP(mVideoClipModel);
  }
  archive& BOOST_SERIALIZATION_NVP(mAnalysisResults);
  archive& BOOST_SERIALIZATION_NVP(mProperties);
  persistence::ConditionerMember mFrameConditioner{&this->mFrameConditioner};
  archive& BOOST_SERIALIZATION_NVP(mFrameConditioner);
  if constexpr (Archive::is_loading::value) refreshClip();
}

// The movie-node layers are also the base of node kinds archived elsewhere (the test clip nodes):
// their forms are instantiated here for every archive kind the nodes use.
#define MARQUELLE_MOVIE_NODE_LAYERS(Archive)                                       \
  template void BaseMovieNode::serialize<Archive>(Archive&, unsigned int);         \
  template void BaseMovieChildNode::serialize<Archive>(Archive&, unsigned int);
MARQUELLE_MOVIE_NODE_LAYERS(boost::archive::xml_oarchive)
MARQUELLE_MOVIE_NODE_LAYERS(core::archive::XmlInputArchive)
MARQUELLE_MOVIE_NODE_LAYERS(boost::archive::xml_iarchive)
#undef MARQUELLE_MOVIE_NODE_LAYERS

namespace persistence {

void registerArchivedForms() {
  // Naming this function links this file, whose static initialisation registered the keys.
}

}  // namespace persistence

}  // namespace marquelle::app::models

BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::Project)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::StreamsNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::StreamNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::ControlFrameNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::PolygonSubject)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::RectangleSubject)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::VideoClipNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::AnalysableNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::ImportedMovieNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::CameraMoveNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::SceneNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::VideoClip)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::AnalysedCameraMove)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::AnalysisNodeImpl)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::RollingShutterNodeImpl)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::RenderableNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::OutputClipNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::BackgroundClipNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::ForegroundClipNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::app::models::ConditionedClipNode)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::core::clip::FrameConditioner)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::core::clip::GammaCorrector)
BOOST_CLASS_EXPORT_IMPLEMENT(marquelle::core::clip::ExposureBalancer)
