/*
 * Builds a small project of real node types on disk and returns its archive text, and reads such
 * text back to judge how a failed read is reported. The writer makes the picture files first, then
 * assembles the clip and scene subtrees under one project and saves it. The reader accepts any
 * bytes: a successful read and a refusal with a message both count as sound. Both directions first
 * register the node clipboard and the archived forms, and hold a serialization base guard until
 * they return.
 */
#include "testing/real_kind_archives.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "app/framework/node_clipboard.h"
#include "app/framework/node_serialization.h"
#include "app/framework/serialization_base_guard.h"
#include "app/models/clips/video_clip.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/polygon_subject.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/rectangle_subject.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/persistence/archived_forms.h"
#include "core/archive/xml_input_archive.h"
#include "core/utils/file_system.h"
#include "core/utils/pathname.h"
#include "testing/image_files.h"
#include "testing/step_results.h"

namespace marquelle::testing {

namespace {

using namespace app::models;

// Files are numbered from 0, so "shot-%03d.png" with a count of 6 gives shot-000.png to
// shot-005.png. The pattern must take exactly one int, and a name over 63 characters would be cut.
void writeFrames(const std::string& folder, const char* pattern, int count, std::uint16_t grey) {
  std::filesystem::create_directories(folder);
  const std::vector<std::uint16_t> pixels(4 * 4 * 3, grey);
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    writeImageFile(folder + "/" + name, 4, 4, 3, 8, pixels);
  }
}

// Even stream numbers are linear and odd ones use cubic splines. Shape positions follow the stream
// and frame numbers, so shapes differ between frames: stream 0, frame 1 has the triangle (0,1),
// (3,2), (1,4).
std::shared_ptr<StreamNode> streamWithFrames(int stream, int frames) {
  auto node = std::make_shared<StreamNode>(stream % 2 == 0 ? StreamNode::Linear
                                                           : StreamNode::CubicSplines);
  node->setName(QString("stream %1").arg(stream));
  for (int f = 0; f < frames; ++f) {
    auto frame = std::make_shared<ControlFrameNode>(f);
    frame->addShape(RectangleSubject(core::geometry::Rectangle<int>(stream, f, 3, 2)));
    frame->addShape(PolygonSubject(std::vector<core::geometry::Point2<int>>{
        {stream, f}, {stream + 3, f + 1}, {stream + 1, f + 3}}));
    node->addChild(frame);
  }
  return node;
}

void addClip(Project& project, const std::string& folder);
void addScene(Project& project, const std::string& folder);

}  // namespace

std::string realKindsProjectFile(const std::string& folder, RealKinds kinds) {
  app::framework::registerNodeClipboard();
  persistence::registerArchivedForms();
  writeFrames(folder, "shot-%03d.png", 6, 128);
  writeFrames(folder + "/plate", "plate%d.png", 3, 90);
  const app::framework::SerializationBaseGuard base;
  const std::string path = folder + "/take.mqp";
  auto project = std::make_shared<Project>();
  project->setFilename(path);
  project->setUseRelativePaths(true);

  // Each test excludes one kind, so a value that is neither Scene nor Clip adds both, the clip
  // first.
  if (kinds != RealKinds::Scene) addClip(*project, folder);
  if (kinds != RealKinds::Clip) addScene(*project, folder);
  app::framework::writeNodeFile(*project, path, "Project");
  std::string text;
  core::utils::readFile(path, text);
  return text;
}

namespace {

void addClip(Project& project, const std::string& folder) {
  auto analysable = std::make_shared<AnalysableNode>(
      std::make_unique<VideoClip>(VideoClip(folder, "shot-%03d.png")));
  project.addChild(analysable);
  auto analysis = std::make_shared<AnalysisNodeImpl>();
  analysable->addChild(analysis);
  // The results are built from the clip's own frame sequence and stored before the preview frames
  // are updated.
  analysis->getAnalysisResults() = stepResults(analysable->getVideoClipModel()->getFrameSequence(), 4);
  analysis->updatePreviewFrames();
  auto inclusion = std::make_shared<StreamsNode>(StreamsNode::Inclusion);
  analysable->addChild(inclusion);
  inclusion->addChild(streamWithFrames(0, 2));
}

void addScene(Project& project, const std::string& folder) {
  auto scene = std::make_shared<SceneNode>();
  project.addChild(scene);
  auto actions = std::make_shared<StreamsNode>(StreamsNode::Action);
  scene->addChild(actions);
  for (int s = 0; s < 2; ++s) actions->addChild(std::make_shared<StreamNode>());
  auto move = std::make_shared<CameraMoveNode>(16, 16, 6, 1.2, 30.0);
  scene->addChild(move);
  // Child 1 is the second stream added by the loop above, so that loop must add at least two. The
  // reference cast throws if the child is of another type.
  move->setCueCard(dynamic_cast<StreamNode&>(*actions->child(1)), {4, true, false});
  auto background = std::make_shared<BackgroundClipNode>();
  move->addChild(background);
  BackgroundClipNode::Properties plate;
  plate.mFilename = core::utils::Pathname(folder + "/plate");
  plate.mImageFileSpec = "plate%d.png";
  background->setProperties(plate);
  move->addChild(std::make_shared<OutputClipNode>());
}

}  // namespace

// Returns an empty string when the bytes were read or refused with a message, otherwise a
// description of the problem. The outcome is optional and is filled in either case.
std::string realKindsUnsoundness(const std::string& bytes, const std::string& folder,
                                 std::string* outcome) {
  app::framework::registerNodeClipboard();
  persistence::registerArchivedForms();
  const app::framework::SerializationBaseGuard base;
  (void)core::utils::Pathname::setSerializationBase(folder);
  // Starts non-empty, so a read that succeeds passes the empty-message check at the end.
  std::string read = "read";
  bool known = true;
  try {
    std::istringstream in(bytes);
    core::archive::XmlInputArchive archive(in);
    // The inner try keeps the archive alive in its handler, which needs it for the element path.
    // Failures while constructing the archive reach the outer handlers, which have no path to add.
    try {
      const app::framework::BaseNodePtr node = app::framework::readNode(archive, "Project");
      archive.readClosingTag();
    } catch (const std::exception& e) {
      // As the Open command shows it: where the read stopped.
      read = std::string(e.what()) + ": " + archive.getElementPath();
      // The appended path would hide an empty message, so the text is cleared to let the check
      // below report it.
      if (e.what()[0] == '\0') read.clear();
    }
  } catch (const boost::archive::archive_exception& e) {
    read = e.what();
  } catch (const std::exception& e) {
    read = e.what();
  } catch (...) {
    // Reached by anything not derived from std::exception, including what is thrown inside the
    // inner try.
    known = false;
  }
  if (outcome != nullptr) *outcome = known ? read : "<an exception of no known kind>";
  if (!known) return "project of real kinds: an exception of no known kind; ";
  if (read.empty()) return "project of real kinds: refused without a message; ";
  return {};
}

}  // namespace marquelle::testing
