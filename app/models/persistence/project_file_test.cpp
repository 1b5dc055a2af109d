// Project files through the Open, Save and Save As commands: the top of the file, a whole project
// saved and reopened, what the commands refuse, saves that fail half way, older files, and damaged
// and hostile files through Open.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <boost/archive/basic_archive.hpp>
#include <gtest/gtest.h>

#include "app/framework/controller.h"
#include "app/framework/load_command.h"
#include "app/framework/save_command.h"
#include "app/framework/tree.h"
#include "app/models/clips/video_clip.h"
#include "app/models/commands/analysis_commands.h"
#include "app/models/nodes/analysable_node.h"
#include "app/models/nodes/analysis_node_impl.h"
#include "app/models/nodes/camera_move_node.h"
#include "app/models/nodes/control_frame_node.h"
#include "app/models/nodes/imported_movie_node.h"
#include "app/models/nodes/project.h"
#include "app/models/nodes/projects.h"
#include "app/models/nodes/scene_node.h"
#include "app/models/nodes/stream_node.h"
#include "app/models/nodes/streams_node.h"
#include "app/models/nodes/video_clip_node.h"
#include "app/models/persistence/footage_search.h"
#include "core/movie/movie.h"
#include "core/utils/file_system.h"
#include "core/utils/pathname.h"
#include "testing/archived_clip_node.h"
#include "testing/child_process.h"
#include "testing/file_size_limit.h"
#include "testing/indexed_clip_directory.h"
#include "testing/prototype_names.h"
#include "testing/random.h"
#include "testing/scripted_command.h"
#include "testing/step_results.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

namespace fs = std::filesystem;
using framework::Command;
using framework::LoadCommand;
using framework::SaveAsCommand;
using framework::SaveCommand;
using marquelle::testing::describeArchivedTree;

std::string contentsOf(const std::string& path) {
  std::string bytes;
  core::utils::readFile(path, bytes);
  return bytes;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The first element of that name given another value.
std::string withValue(std::string text, const std::string& name, const std::string& value) {
  const std::size_t from = text.find("<" + name + ">");
  EXPECT_NE(std::string::npos, from) << name;
  if (from == std::string::npos) return text;
  const std::size_t start = from + name.size() + 2;
  text.replace(start, text.find("</" + name + ">", start) - start, value);
  return text;
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every element of that name removed (from its opening tag to its closing tag).
std::string withoutElements(std::string text, const std::string& name) {
  for (std::size_t from; (from = text.find("<" + name + ">")) != std::string::npos;) {
    const std::size_t to = text.find("</" + name + ">", from);
    text.erase(from, to + name.size() + 3 - from);
  }
  return text;
}

// A projects root in a tree with its controller, and the files of one test.
class ProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"p1", "media", "other/p1"})
      fs::create_directories(mTmp.file(folder));
    mRoot = std::make_shared<Projects>(&mTree, nullptr);
    mTree.setRoot(mRoot);
    QObject::connect(&mController, &framework::Controller::errorOccured,
                     [this](const framework::CommandPtr&, const QString& message) {
                       mErrors.push_back(message.toStdString());
                     });
  }
  void TearDown() override { (void)core::utils::Pathname::setSerializationBase(""); }

  std::string file(const std::string& name) const { return mTmp.file(name); }

  // A project of every kind of this file, attached to the root.
  std::shared_ptr<Project> attachedProject(int streams = 2, int frames = 3) {
    auto project = marquelle::testing::makeStreamProject(streams, frames, file("media/a.mov"));
    mRoot->addChild(project);
    return project;
  }

  // A project of real kinds, attached to the root: a clip of numbered images analysed whole (its
  // analysis lists preview frames), and a scene made from the analysis with its camera move.
  std::shared_ptr<Project> analysedProject(int frames = 8) {
    const std::string folder =
        marquelle::testing::writeIndexedClipDirectory(mTmp.file("media"), "frames", frames, 64, 64);
    VideoClip clip(std::vector<std::string>{folder});
    auto project = std::make_shared<Project>(clip, "shot");
    mRoot->addChild(project);
    auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(project->child(0)->child(0));
    EXPECT_TRUE(analysis);
    if (!analysis) return project;
    core::clip::AnalysisResults results = marquelle::testing::completeResults(
        analysis->getVideoClipModel()->getFrameSequence());
    analysis->setAnalysisResults(results);
    project->addChild(std::make_shared<SceneNode>(*analysis, nullptr, true));
    return project;
  }

  int saveAs(Project& project, const std::string& path, bool relative = true) {
    auto command = std::make_shared<SaveAsCommand<Project>>(project, path, relative);
    mController.execute(command);
    return command->getState();
  }

  std::shared_ptr<LoadCommand<Projects>> opener(const std::string& path) {
    auto command = std::dynamic_pointer_cast<LoadCommand<Projects>>(
        LoadCommand<Projects>(*mRoot).clone());
    command->setFilename(path);
    return command;
  }

  // Opens the file: the project attached, or null with the root's load error left.
  std::shared_ptr<Project> open(const std::string& path) {
    auto command = opener(path);
    if (!command->canExecute()) return nullptr;
    mController.execute(command);
    EXPECT_EQ(Command::Executed, command->getState());
    return std::dynamic_pointer_cast<Project>(command->getChild());
  }

  // The message a file gives when opened; "opened" when it opens.
  std::string openMessage(const std::string& bytes) {
    const std::string path = file("hostile.mqp");
    writeBytes(path, bytes);
    const int before = mRoot->childCount();
    auto command = opener(path);
    const bool can = command->canExecute();
    if (can) {
      mController.execute(command);
      mController.undo();
    }
    EXPECT_EQ(before, mRoot->childCount());
    return can ? "opened" : mRoot->getLoadError();
  }

  marquelle::testing::TemporaryDirectory mTmp;
  framework::Controller mController{10};
  framework::Tree mTree{&mController, true};
  std::shared_ptr<Projects> mRoot;
  std::vector<std::string> mErrors;
};

TEST_F(ProjectFile, TheFileBeginsWithTheArchiveHeaderAndTheProject) {
  auto project = attachedProject();
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  const std::string text = contentsOf(file("p1/take.mqp"));
  std::size_t last = 0;
  for (const char* part :
       {"<?xml", "<!DOCTYPE boost_serialization>", "<boost_serialization signature=\"serialization::archive\"",
        "<Project class_id=\"0\" class_name=\"Project\" tracking_level=\"1\" version=\"2\"",
        "<Project class_id=\"1\"", "<BaseNode", "<NamedSubject", "<mTypeName", "<mName>",
        "<mNameIncludesTypeName>1</mNameIncludesTypeName>", "</NamedSubject>", "<mTreatAsRoot>0",
        "</BaseNode>", "<children", "class_name=\"TestClip\"", "class_name=\"Streams\"",
        "class_name=\"Stream\"", "class_name=\"ControlFrame\"", "class_name=\"Rectangle\"",
        "class_name=\"Polygon\"", "</children>", "</Project>",
        "<mUseRelativePaths>1</mUseRelativePaths>", "</Project>", "</boost_serialization>"}) {
    const std::size_t at = text.find(part, last);
    ASSERT_NE(std::string::npos, at) << part << "\n" << text.substr(0, 3000);
    last = at;
  }
  // The project is the top: no parent link follows its children, and the project's children
  // point back at it.
  const std::size_t children = text.rfind("</children>");
  EXPECT_EQ(text.find("</Project>", children),
            text.find_first_not_of("\n\t ", children + 11)) << text.substr(children, 200);
  EXPECT_FALSE(project->isModified());
  EXPECT_EQ("take.mqp", project->getPlainName().toStdString());
}

TEST_F(ProjectFile, AWholeProjectReopensEqualAndSavesAgainByteForByte) {
  auto project = attachedProject();
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  const std::string saved = contentsOf(file("p1/take.mqp"));
  // The clip's source is stored relative to the project's folder.
  EXPECT_NE(std::string::npos, saved.find("<relativeFilename>../media/a.mov</relativeFilename>"));

  Projects other(nullptr, nullptr);
  auto command = std::dynamic_pointer_cast<LoadCommand<Projects>>(LoadCommand<Projects>(other).clone());
  command->setFilename(file("p1/take.mqp"));
  ASSERT_TRUE(command->canExecute()) << other.getLoadError();
  ASSERT_EQ(Command::Executed, command->doExecute());
  auto reopened = std::dynamic_pointer_cast<Project>(command->getChild());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(describeArchivedTree(*project), describeArchivedTree(*reopened));
  EXPECT_EQ(file("p1/take.mqp"), reopened->getFilename());
  EXPECT_FALSE(reopened->isModified());
  // Each control frame read has the shapes' edit commands once more (one per shape).
  const auto* frame = dynamic_cast<ControlFrameNode*>(
      reopened->child(0)->child(0)->child(0)->child(0).get());
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(1, frame->shapeAt(0).commandCount());

  SaveCommand<Project> again(*reopened);
  ASSERT_TRUE(again.canExecute());
  ASSERT_EQ(Command::Executed, again.doExecute());
  EXPECT_EQ(saved, contentsOf(file("p1/take.mqp")));
}

TEST_F(ProjectFile, RelativeNamesResolveAgainstTheFolderTheFileIsOpenedFrom) {
  auto project = attachedProject();
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  fs::copy_file(file("p1/take.mqp"), file("other/p1/take.mqp"));
  auto moved = open(file("other/p1/take.mqp"));
  ASSERT_TRUE(moved) << mRoot->getLoadError();
  const auto* clip = dynamic_cast<marquelle::testing::ArchivedClipNode*>(moved->child(0).get());
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(file("other/p1") + "/../media/a.mov", clip->source().string());

  // Absolute paths: the same name wherever the file is opened.
  auto absolute = attachedProject();
  ASSERT_EQ(Command::Executed, saveAs(*absolute, file("p1/absolute.mqp"), false));
  EXPECT_NE(std::string::npos, contentsOf(file("p1/absolute.mqp"))
                                   .find("<serializedRelative>0</serializedRelative>"));
}

TEST_F(ProjectFile, SaveAndSaveAsAskWithoutTouchingAnything) {
  auto project = attachedProject();
  writeBytes(file("p1/existing.mqp"), "old bytes");
  fs::create_directories(file("p1/folder.mqp"));
  const struct {
    std::string path;
    bool can;
  } cases[] = {
      {"abcd", false},
      {"", false},
      {file("gone/take.mqp"), false},
      {file("p1/folder.mqp"), false},
      {file("p1/existing.mqp"), true},
      {file("p1/new.mqp"), true},
      {file("p1/a.mqp"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SaveAsCommand<Project> saveAsCommand(*project, c.path, true);
    EXPECT_EQ(c.can, saveAsCommand.canExecute());
    project->setFilename(c.path);
    EXPECT_EQ(c.can, SaveCommand<Project>(*project).canExecute());
  }
  // 4 characters are refused and 5 pass the length test (relative names, in the working folder).
  const fs::path working = fs::current_path();
  fs::current_path(file("p1"));
  project->setFilename("abcd");
  EXPECT_FALSE(SaveCommand<Project>(*project).canExecute());
  project->setFilename("abcde");
  EXPECT_TRUE(SaveCommand<Project>(*project).canExecute());
  fs::current_path(working);
  EXPECT_EQ("old bytes", contentsOf(file("p1/existing.mqp")));
  EXPECT_EQ((std::vector<std::string>{"existing.mqp", "folder.mqp"}), entries(file("p1")));
}

// A save replaces the file with one of the same permissions (and owner and group, which the
// tests' root may give), and a save through a symbolic link replaces the linked file in its own
// folder and leaves the link: Save over the project's own file, Save As over another.
TEST_F(ProjectFile, ASaveKeepsTheFilesPermissionsAndLinks) {
  auto project = attachedProject();
  const auto edit = [&] {
    mController.execute(std::make_shared<marquelle::testing::ScriptedCommand>(
        "edit", project.get(), marquelle::testing::ScriptedCommand::Script()));
  };
  const auto permissions = [](const std::string& path) {
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
  };
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  fs::permissions(file("p1/take.mqp"), static_cast<fs::perms>(0600));
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(file("p1/take.mqp").c_str(), 4321, 4322));
  }
  edit();
  const auto save = std::make_shared<SaveCommand<Project>>(*project);
  mController.execute(save);
  ASSERT_EQ(Command::Executed, save->getState());
  EXPECT_EQ(0600u, permissions(file("p1/take.mqp")));
  struct stat status {};
  ASSERT_EQ(0, stat(file("p1/take.mqp").c_str(), &status));
  if (root) {
    EXPECT_EQ((std::pair<unsigned, unsigned>(4321, 4322)),
              (std::pair<unsigned, unsigned>(status.st_uid, status.st_gid)));
  }

  writeBytes(file("other/p1/kept.mqp"), "old bytes");
  fs::permissions(file("other/p1/kept.mqp"), static_cast<fs::perms>(0640));
  fs::create_symlink("../other/p1/kept.mqp", file("p1/link.mqp"));
  edit();
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/link.mqp")));
  EXPECT_EQ(file("p1/link.mqp"), project->getFilename());
  edit();
  mController.execute(std::make_shared<SaveCommand<Project>>(*project));
  EXPECT_FALSE(project->isModified());
  EXPECT_TRUE(fs::is_symlink(file("p1/link.mqp")));
  EXPECT_EQ(0640u, permissions(file("other/p1/kept.mqp")));
  EXPECT_EQ(0u, contentsOf(file("other/p1/kept.mqp")).find("<?xml"));
  EXPECT_EQ((std::vector<std::string>{"kept.mqp"}), entries(file("other/p1")));
  EXPECT_EQ((std::vector<std::string>{"link.mqp", "take.mqp"}), entries(file("p1")));
  EXPECT_TRUE(mErrors.empty()) << mErrors.front();
}

// A relative file name is made absolute against the working folder, so that the project's path
// names are relative to the folder the file is in, wherever the process runs later.
TEST_F(ProjectFile, ARelativeFileNameIsMadeAbsolute) {
  auto project = attachedProject();
  const fs::path working = fs::current_path();
  fs::current_path(file("p1"));
  const int state = saveAs(*project, "take.mqp");
  fs::current_path(working);
  ASSERT_EQ(Command::Executed, state) << (mErrors.empty() ? "" : mErrors.back());
  EXPECT_EQ(fs::path(file("p1/take.mqp")).lexically_normal(),
            fs::path(project->getFilename()).lexically_normal());
  EXPECT_NE(std::string::npos, contentsOf(file("p1/take.mqp"))
                                   .find("<relativeFilename>../media/a.mov</relativeFilename>"));
}

// A save that fails half way leaves the old file as it was, no temporary, and the project
// modified; a failed Save As keeps the project's file, name and choice.
TEST_F(ProjectFile, ASaveThatFailsHalfWayHarmsNothing) {
  const std::string root = mTmp.path().generic_string();
  // A doubled separator inside the part shared with the folder: the relative name cannot be made.
  const auto doubled = [](std::string path) { return path.insert(path.find('/', 1), "/"); };
  const std::string unrooted = doubled(file("media/a.mov"));
  // Save As goes to a folder written with the same doubled separator.
  const std::string renamed = doubled(file("p1/renamed.mqp"));
  const struct {
    const char* what;
    std::function<void(Project&)> prepare;
    std::string message;
  } cases[] = {
      {"a file size limit", nullptr, "the system's reason"},
      {"a form that throws",
       [](Project& p) {
         dynamic_cast<marquelle::testing::ArchivedClipNode&>(*p.child(0)).refuseWriting();
       },
       "ArchivedClipNode, refused to be written"},
      {"a name not under the common root",
       [&unrooted, &doubled, this](Project& p) {
         // A doubled separator inside the part the name shares with the project's folder.
         p.setFilename(doubled(file("p1/take.mqp")));
         auto clip = std::make_shared<marquelle::testing::ArchivedClipNode>(3, 64, 48, unrooted);
         p.addChild(clip);
       },
       "commonRoot - filename is not rooted by the result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto project = attachedProject(4, 20);
    ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
    const std::string before = contentsOf(file("p1/take.mqp"));
    if (c.prepare) c.prepare(*project);
    mController.execute(std::make_shared<marquelle::testing::ScriptedCommand>(
        "edit", project.get(), marquelle::testing::ScriptedCommand::Script()));
    ASSERT_TRUE(project->isModified());
    const std::string filename = project->getFilename();
    for (const bool asNewFile : {false, true}) {
      mErrors.clear();
      framework::CommandPtr save;
      if (asNewFile)
        // Relative names only where the case needs them, so that the flag's return shows too.
        save = std::make_shared<SaveAsCommand<Project>>(
            *project, renamed, c.message.rfind("commonRoot", 0) == 0);
      else
        save = std::make_shared<SaveCommand<Project>>(*project);
      // What the save left of the command and the project.
      const auto saved = [&] {
        mController.execute(save);
        std::string outcome = "state " + std::to_string(save->getState()) + ", errors:";
        for (const std::string& error : mErrors) outcome += " \"" + error + "\"";
        return outcome + ", modified " + std::to_string(project->isModified()) + ", file " +
               project->getFilename() + ", name " + project->getPlainName().toStdString() +
               ", relative paths " + std::to_string(project->getUseRelativePaths());
      };
      const std::string message =
          c.prepare ? c.message
                    : "failed to write file " +
                          (asNewFile ? framework::absoluteFilename(renamed) : filename) +
                          ": File too large";
      const std::string expected = "state " + std::to_string(Command::ExecuteFailed) +
                                   ", errors: \"" + message + "\", modified 1, file " +
                                   filename + ", name take.mqp, relative paths 1";
      if (c.prepare) {
        EXPECT_EQ(expected, saved());
      } else {
        // The size limit with SIGXFSZ at its default disposition, as in the program, in a child
        // process, so that a save that ends its process ends only the child.
        const marquelle::testing::ChildOutcome child = marquelle::testing::runInChild([&] {
          const marquelle::testing::FileSizeLimit limit(
              before.size() / 2, marquelle::testing::FileSizeLimit::Signal::AtDefault);
          return saved();
        });
        EXPECT_EQ("exited 0", child.ending);
        EXPECT_EQ(expected, child.text);
      }
      EXPECT_EQ(before, contentsOf(file("p1/take.mqp")));
      EXPECT_EQ((std::vector<std::string>{"take.mqp"}), entries(file("p1")));
    }
    mRoot->removeChild(project);
    fs::remove(file("p1/take.mqp"));
  }
}

// A number that is not finite would be written as "nan" or "inf", which no reader takes back:
// Save and Save As refuse it, naming its element, before any file is touched, and the project
// stays modified. A file that holds one anyway (written by hand) is refused by Open, naming it.
TEST_F(ProjectFile, ASaveRefusesANumberThatWouldNotReopen) {
  auto project = attachedProject(1, 2);
  auto scene = std::make_shared<SceneNode>();
  project->addChild(scene);
  auto move = std::make_shared<CameraMoveNode>(16, 16, 3, 1.2, 30.0);
  scene->addChild(move);
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  const std::string before = contentsOf(file("p1/take.mqp"));
  const std::string filename = project->getFilename();
  const core::geometry::Quaternion rotation = move->getRotation(0);
  for (const double value : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(value);
    move->setRotation(0, core::geometry::Quaternion::fromComponents(
                             value, core::geometry::Point3<double>(0, 0, 0)));
    mController.execute(std::make_shared<marquelle::testing::ScriptedCommand>(
        "edit", project.get(), marquelle::testing::ScriptedCommand::Script()));
    for (const bool asNewFile : {false, true}) {
      mErrors.clear();
      framework::CommandPtr save;
      if (asNewFile)
        save = std::make_shared<SaveAsCommand<Project>>(*project, file("p1/other.mqp"), true);
      else
        save = std::make_shared<SaveCommand<Project>>(*project);
      mController.execute(save);
      EXPECT_EQ(Command::ExecuteFailed, save->getState());
      ASSERT_EQ(1u, mErrors.size());
      const std::string& message = mErrors.front();
      EXPECT_EQ(0u, message.find("the value of mS is not a finite number (" + std::to_string(value) +
                                 "): Project-> Project-> children-> item-> "))
          << message;
      EXPECT_EQ(message.size() - 8, message.find("-> mS-> ")) << message;
      EXPECT_EQ(before, contentsOf(file("p1/take.mqp")));
      EXPECT_EQ((std::vector<std::string>{"take.mqp"}), entries(file("p1")));
      EXPECT_TRUE(project->isModified());
      EXPECT_EQ(filename, project->getFilename());
    }
  }
  move->setRotation(0, rotation);
  mController.execute(std::make_shared<SaveCommand<Project>>(*project));
  EXPECT_FALSE(project->isModified());
  const std::string saved = contentsOf(file("p1/take.mqp"));
  mRoot->removeChild(project);
  const std::size_t at = saved.find("<mS>");
  ASSERT_NE(std::string::npos, at);
  std::string handWritten = saved;
  handWritten.replace(at + 4, saved.find("</mS>", at) - at - 4, "nan");
  const std::string refused = openMessage(handWritten);
  EXPECT_NE(std::string::npos, refused.find("-> mS-> ;\n last start tag: \"mS\"")) << refused;
}

TEST_F(ProjectFile, OpenRefusesAnOpenUnchangedFileAndReadsOncePerCommand) {
  auto project = attachedProject();
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  EXPECT_FALSE(opener(file("p1/take.mqp"))->canExecute());
  EXPECT_TRUE(mRoot->getLoadError().empty());
  EXPECT_FALSE(opener("abcd")->canExecute());

  // With unsaved changes the file may be opened again.
  mController.execute(std::make_shared<marquelle::testing::ScriptedCommand>(
      "edit", project.get(), marquelle::testing::ScriptedCommand::Script()));
  auto command = opener(file("p1/take.mqp"));
  ASSERT_TRUE(command->canExecute()) << mRoot->getLoadError();
  // Read once: the file gone, the command still has its project, for execution and redo.
  fs::remove(file("p1/take.mqp"));
  ASSERT_TRUE(command->canExecute());
  mController.execute(command);
  ASSERT_EQ(Command::Executed, command->getState());
  const framework::BaseNodePtr read = command->getChild();
  EXPECT_EQ(read, mRoot->child(1));
  mController.undo();
  EXPECT_EQ(1, mRoot->childCount());
  mController.redo();
  ASSERT_EQ(2, mRoot->childCount());
  EXPECT_EQ(read, mRoot->child(1));

  // A failed read is remembered until the file name is set again.
  auto missing = opener(file("p1/take.mqp"));
  EXPECT_FALSE(missing->canExecute());
  EXPECT_TRUE(missing->hasLoadFailed());
  EXPECT_FALSE(mRoot->getLoadError().empty());
  missing->setFilename(file("p1/take.mqp"));
  EXPECT_FALSE(missing->hasLoadFailed());
}

TEST_F(ProjectFile, AFailedOpenSaysWhereItStopped) {
  auto project = attachedProject();
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  const std::string saved = contentsOf(file("p1/take.mqp"));
  mRoot->removeChild(project);

  // A break inside a node.
  const std::string broken = replaced(saved, "</mFrame>", "</mFrames>");
  const std::string message = openMessage(broken);
  const std::string path =
      ": Project-> Project-> children-> item-> BaseMovieNode-> Node-> children-> item-> "
      "BaseMovieChildNode-> ";
  EXPECT_EQ(0u, message.find(std::string("XML start/end tag mismatch - mFrame") + path)) << message;
  const std::string end = "mFrame-> ;\n last start tag: \"mFrame\", last end tag: \"shapes\"";
  EXPECT_EQ(message.size() - end.size(), message.find(end)) << message;

  // A bad header: the archive's text alone.
  EXPECT_EQ("invalid signature", openMessage(replaced(saved, "serialization::archive", "serialization::archivX")));
  EXPECT_EQ("XmlInputArchive, the text ends inside the archive header, after 0 characters",
            openMessage(""));
  // A missing file.
  auto missing = opener(file("p1/none.mqp"));
  EXPECT_FALSE(missing->canExecute());
  EXPECT_FALSE(mRoot->getLoadError().empty());
  EXPECT_EQ(std::string::npos, mRoot->getLoadError().find("-> ")) << mRoot->getLoadError();
  // A file cut short inside a tag, read after the missing file: where the text ends, without the
  // reason of the failed opening.
  const std::string shortened = saved.substr(0, saved.find("<mFrame>") + 4);
  const std::string cutShort = openMessage(shortened);
  EXPECT_EQ(0u, cutShort.find("XmlInputArchive, the text ends inside a start tag, after " +
                              std::to_string(shortened.size()) + " characters: Project-> "))
      << cutShort;
  EXPECT_EQ(std::string::npos, cutShort.find(std::strerror(ENOENT))) << cutShort;
  // A file whose top is no project.
  const auto stream = std::make_shared<StreamsNode>(StreamsNode::Inclusion);
  framework::writeNodeFile(*stream, file("p1/streams.mqp"), "Project");
  EXPECT_EQ("project file holds no project", openMessage(contentsOf(file("p1/streams.mqp"))));
  // The closing tags cut off.
  const std::string cut = saved.substr(0, saved.rfind("</Project>"));
  EXPECT_NE(std::string::npos, openMessage(cut).find(": Project-> ;\n last start tag: ")) << openMessage(cut);
  EXPECT_EQ(0u, openMessage(saved.substr(0, saved.rfind("</boost_serialization>"))).find(
                    "the archive ends before its closing root tag: ;\n"));
}

TEST_F(ProjectFile, VersionsAreChecked) {
  auto project = attachedProject(1, 2);
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  const std::string saved = contentsOf(file("p1/take.mqp"));
  mRoot->removeChild(project);
  const auto version = [&saved](const std::string& key, int from, int to) {
    return replaced(saved, "class_name=\"" + key + "\" tracking_level=\"1\" version=\"" +
                               std::to_string(from) + "\"",
                    "class_name=\"" + key + "\" tracking_level=\"1\" version=\"" +
                        std::to_string(to) + "\"");
  };
  for (const int v : {0, 2}) {
    EXPECT_EQ("incorrect serialization class version StreamNode", openMessage(version("Stream", 1, v)));
    EXPECT_EQ("incorrect serialization class version PolygonSubject",
              openMessage(version("Polygon", 1, v)));
  }
  // The archive's own version in the header.
  const unsigned int own = boost::archive::BOOST_ARCHIVE_VERSION();
  const std::string header = "archive\" version=\"" + std::to_string(own) + "\"";
  for (const unsigned int v : {own + 1, 65536u})
    EXPECT_EQ("XmlInputArchive, archive version " + std::to_string(v) + " newer than the reader's " +
                  std::to_string(own),
              openMessage(replaced(saved, header, "archive\" version=\"" + std::to_string(v) + "\"")));
  const std::string newer = openMessage(version("Project", 2, 3));
  EXPECT_EQ(0u, newer.find("class version Project: ")) << newer;
  const std::string newerFrame = openMessage(version("ControlFrame", 2, 3));
  EXPECT_EQ(0u, newerFrame.find("class version ControlFrame: ")) << newerFrame;
}

TEST_F(ProjectFile, OlderFilesOpen) {
  auto project = attachedProject(1, 2);
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  const std::string saved = contentsOf(file("p1/take.mqp"));
  mRoot->removeChild(project);
  // Projects before version 2 stored absolute path names and no choice.
  for (const char* v : {"0", "1"}) {
    SCOPED_TRACE(v);
    std::string old = replaced(saved, "class_name=\"Project\" tracking_level=\"1\" version=\"2\"",
                               std::string("class_name=\"Project\" tracking_level=\"1\" version=\"") + v + "\"");
    old = withoutElements(old, "mUseRelativePaths");
    writeBytes(file("p1/old.mqp"), old);
    auto read = open(file("p1/old.mqp"));
    ASSERT_TRUE(read) << mRoot->getLoadError();
    EXPECT_FALSE(read->getUseRelativePaths());
    SaveCommand<Project> save(*read);
    ASSERT_EQ(Command::Executed, save.doExecute());
    const std::string rewritten = contentsOf(file("p1/old.mqp"));
    // The name read (against the folder) is written as held, marked absolute.
    EXPECT_NE(std::string::npos,
              rewritten.find("<serializedRelative>0</serializedRelative>"))
        << rewritten;
    EXPECT_NE(std::string::npos,
              rewritten.find("<relativeFilename>" + file("p1") + "/../media/a.mov</relativeFilename>"))
        << rewritten;
    mRoot->removeChild(read);
  }
  // Control frames before version 2, and of version 2 at 0 x 0, take the clip's frame size
  // (here 320 x 200, so that the size read is not the one the frames were written with).
  std::string resized = withValue(withValue(saved, "mFrameCount", "2"), "mFrameCount", "2");
  {
    const std::size_t count = resized.find("<mFrameCount>");
    const std::size_t width = resized.find("<mWidth>", count) + 8;
    resized.replace(width, resized.find("</mWidth>", width) - width, "320");
    const std::size_t height = resized.find("<mHeight>", count) + 9;
    resized.replace(height, resized.find("</mHeight>", height) - height, "200");
  }
  // Each control frame's size follows its frame number.
  const auto frameSizes = [](std::string text, bool remove) {
    for (std::size_t at = text.find("</mFrame>"); at != std::string::npos;
         at = text.find("</mFrame>", at + 1)) {
      const std::size_t from = at + 9;
      const std::size_t to = text.find("</mHeight>", from) + 10;
      text.replace(from, to - from, remove ? "" : "<mWidth>0</mWidth><mHeight>0</mHeight>");
    }
    return text;
  };
  const struct {
    const char* version;
    std::string text;
  } olds[] = {{"0", frameSizes(resized, true)},
              {"1", frameSizes(resized, true)},
              {"2", frameSizes(resized, false)}};
  for (const auto& old : olds) {
    SCOPED_TRACE(old.version);
    writeBytes(file("p1/old.mqp"),
               replaced(old.text, "class_name=\"ControlFrame\" tracking_level=\"1\" version=\"2\"",
                        std::string("class_name=\"ControlFrame\" tracking_level=\"1\" version=\"") +
                            old.version + "\""));
    auto read = open(file("p1/old.mqp"));
    ASSERT_TRUE(read) << mRoot->getLoadError();
    for (int f = 0; f < 2; ++f) {
      const auto* frame =
          dynamic_cast<ControlFrameNode*>(read->child(0)->child(0)->child(0)->child(f).get());
      ASSERT_NE(nullptr, frame);
      EXPECT_EQ(320, frame->getWidth());
      EXPECT_EQ(200, frame->getHeight());
    }
    mRoot->removeChild(read);
  }
}

// The clip nodes: an analysable clip (its analyses are not yet archived, so it holds none here)
// with a sub clip and a stream group below it, each owning its clip, and an imported movie.
TEST_F(ProjectFile, ClipNodesKeepTheirLayersAndClips) {
  using marquelle::testing::ArchivedVideoClip;
  auto project = std::make_shared<Project>();
  auto analysable = std::make_shared<AnalysableNode>(std::make_unique<ArchivedVideoClip>("main"));
  analysable->removeChild(analysable->child(0));
  auto sub = std::make_shared<VideoClipNode>(std::make_unique<ArchivedVideoClip>("sub"));
  project->addChild(analysable);
  analysable->addChild(sub);
  analysable->addChild(std::make_shared<StreamsNode>(StreamsNode::Avoidance));
  project->addChild(std::make_shared<ImportedMovieNode>());
  mRoot->addChild(project);
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/clips.mqp"))) << mErrors.back();
  const std::string text = contentsOf(file("p1/clips.mqp"));
  std::size_t last = 0;
  for (const char* part :
       {"class_name=\"AnalysableNode\"", "<VideoClipNode", "<BaseMovieNode", "<Node", "<children",
        "<item class_id_reference=\"8\"", "<BaseMovieNode", "<mModel", "<scoped_ptr",
        "class_name=\"TestVideoClip\"", "<mLabel>sub</mLabel>", "</mModel>",
        "class_name=\"Streams\"", "</children>", "<mParent", "</BaseMovieNode>", "<mModel",
        "<scoped_ptr", "<mLabel>main</mLabel>", "</VideoClipNode>", "class_name=\"ImportedMovie\"",
        "<BaseMovieNode", "<mVideoClipModel", "<scoped_ptr class_id=\"-1\"", "<mFilenames",
        "<mUseRelativePaths>"}) {
    const std::size_t at = text.find(part, last);
    ASSERT_NE(std::string::npos, at) << part << "\n" << text;
    last = at;
  }
  // The class name "TestVideoClip" is written at the first clip only.
  EXPECT_EQ(text.find("class_name=\"TestVideoClip\""), text.rfind("class_name=\"TestVideoClip\""));
  mRoot->removeChild(project);

  auto read = open(file("p1/clips.mqp"));
  ASSERT_TRUE(read) << mRoot->getLoadError();
  ASSERT_EQ(2, read->childCount());
  auto readAnalysable = std::dynamic_pointer_cast<AnalysableNode>(read->child(0));
  ASSERT_TRUE(readAnalysable);
  EXPECT_EQ(read.get(), readAnalysable->parent());
  const auto* mainClip = dynamic_cast<ArchivedVideoClip*>(readAnalysable->getVideoClipModel());
  ASSERT_NE(nullptr, mainClip);
  EXPECT_EQ("main", mainClip->label());
  EXPECT_EQ(1, marquelle::testing::prototypeNames(*readAnalysable)
                   .count(commands::CreateAnalysisCmd(*readAnalysable).name()));
  ASSERT_EQ(2, readAnalysable->childCount());
  auto readSub = std::dynamic_pointer_cast<VideoClipNode>(readAnalysable->child(0));
  ASSERT_TRUE(readSub);
  EXPECT_EQ("sub", dynamic_cast<ArchivedVideoClip&>(*readSub->getVideoClipModel()).label());
  EXPECT_TRUE(std::dynamic_pointer_cast<StreamsNode>(readAnalysable->child(1)));
  EXPECT_TRUE(std::dynamic_pointer_cast<ImportedMovieNode>(read->child(1)));
  SaveCommand<Project> again(*read);
  ASSERT_EQ(Command::Executed, again.doExecute());
  EXPECT_EQ(text, contentsOf(file("p1/clips.mqp")));
  mRoot->removeChild(read);

  // The imported file names, in import order.
  std::string names = replaced(text, "<mFilenames", "<mFilenames");
  {
    const std::size_t at = names.find("<count>0</count>", names.find("<mFilenames"));
    names.replace(at, 16, "<count>3</count>");
    const std::size_t items = names.find("</item_version>", at) + 15;
    names.insert(items, "<item>b/2.png</item><item>b/1.png</item><item>b/3.png</item>");
  }
  writeBytes(file("p1/names.mqp"), names);
  auto withNames = open(file("p1/names.mqp"));
  ASSERT_TRUE(withNames) << mRoot->getLoadError();
  const auto imported = std::dynamic_pointer_cast<ImportedMovieNode>(withNames->child(1));
  ASSERT_TRUE(imported);
  EXPECT_EQ((std::vector<std::string>{"b/2.png", "b/1.png", "b/3.png"}), imported->getFilenames());
  mRoot->removeChild(withNames);

  // Versions other than 1, and a clip that two nodes would own.
  // The version of a class stands at its first element: the clip node's at the analysable
  // node's base element, which the sub clip then refers to.
  const auto version = [&text](const std::string& first, int to) {
    std::string changed = text;
    const std::size_t at = changed.find("version=\"1\"", changed.find(first));
    changed.replace(at, 11, "version=\"" + std::to_string(to) + "\"");
    return changed;
  };
  for (const int v : {0, 2}) {
    EXPECT_EQ("incorrect serialization class version VideoClipNode",
              openMessage(version("<VideoClipNode class_id=", v)));
    EXPECT_EQ("incorrect serialization class version AnalysableNode",
              openMessage(version("class_name=\"AnalysableNode\"", v)));
    EXPECT_EQ("incorrect serialization class version ImportedMovieNode",
              openMessage(version("class_name=\"ImportedMovie\"", v)));
  }
  const std::size_t subClip = text.find("<scoped_ptr class_id=\"");
  const std::size_t subEnd = text.find("</scoped_ptr>", subClip) + 13;
  const std::size_t mainClipAt = text.find("<scoped_ptr", subEnd);
  const std::size_t mainEnd = text.find("</scoped_ptr>", mainClipAt) + 13;
  const std::string objectId = text.substr(text.find("object_id=\"", subClip) + 11,
                                           text.find('"', text.find("object_id=\"", subClip) + 11) -
                                               (text.find("object_id=\"", subClip) + 11));
  std::string shared = text;
  shared.replace(mainClipAt, mainEnd - mainClipAt,
                 "<scoped_ptr class_id_reference=\"" +
                     text.substr(text.find("class_id=\"", subClip) + 10,
                                 text.find('"', text.find("class_id=\"", subClip) + 10) -
                                     (text.find("class_id=\"", subClip) + 10)) +
                     "\" object_id_reference=\"" + objectId + "\"></scoped_ptr>");
  EXPECT_EQ("VideoClipNode, invalid clip in archive", openMessage(shared));
}

// A file of this release, kept in the source tree: every later build opens it to the same tree
// and writes it again byte for byte. MARQUELLE_WRITE_PROJECT_FILES=1 writes it anew (only when
// its form changes on purpose, with a new file beside the old one).
TEST_F(ProjectFile, AFileOfThisReleaseOpensInEveryLaterBuild) {
  using marquelle::testing::ArchivedVideoClip;
  const auto made = [this]() {
    auto project = marquelle::testing::makeStreamProject(2, 3, file("media/a.mov"));
    auto analysable = std::make_shared<AnalysableNode>(std::make_unique<ArchivedVideoClip>("main"));
    analysable->removeChild(analysable->child(0));
    analysable->addChild(std::make_shared<VideoClipNode>(std::make_unique<ArchivedVideoClip>("sub")));
    project->addChild(analysable);
    project->addChild(std::make_shared<ImportedMovieNode>());
    return project;
  };
  const std::string kept = std::string(MARQUELLE_PROJECT_FILES) + "/release-1.mqp";
  if (std::getenv("MARQUELLE_WRITE_PROJECT_FILES") != nullptr) {
    auto project = made();
    mRoot->addChild(project);
    ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/release-1.mqp")));
    fs::copy_file(file("p1/release-1.mqp"), kept, fs::copy_options::overwrite_existing);
    mRoot->removeChild(project);
  }
  fs::copy_file(kept, file("p1/release-1.mqp"), fs::copy_options::overwrite_existing);
  const std::string bytes = contentsOf(file("p1/release-1.mqp"));
  ASSERT_FALSE(bytes.empty()) << kept;
  auto read = open(file("p1/release-1.mqp"));
  ASSERT_TRUE(read) << mRoot->getLoadError();
  auto expected = made();
  expected->setFilename(file("p1/release-1.mqp"));
  expected->setUseRelativePaths(true);
  EXPECT_EQ(describeArchivedTree(*expected), describeArchivedTree(*read));
  SaveCommand<Project> again(*read);
  ASSERT_EQ(Command::Executed, again.doExecute());
  EXPECT_EQ(bytes, contentsOf(file("p1/release-1.mqp")));
}

// Values no camera, clip or rate can have, written into a file by hand or by an older build:
// Open refuses each with a message naming its element, where the views would otherwise meet
// them one by one.
TEST_F(ProjectFile, ValuesTheModelRefusesDoNotOpen) {
  auto project = analysedProject(8);
  auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(project->child(0)->child(0));
  auto scene = std::dynamic_pointer_cast<SceneNode>(project->child(1));
  ASSERT_TRUE(analysis && scene);
  analysis->setPreviewFrames({2, 5});
  scene->setBackgroundFrames({1, 7});
  // Beside the file Open reads, so that the clip's relative folder holds.
  ASSERT_EQ(Command::Executed, saveAs(*project, file("real.mqp"))) << mErrors.back();
  const std::string saved = contentsOf(file("real.mqp"));
  mRoot->removeChild(project);
  ASSERT_EQ("opened", openMessage(saved));

  // The value of the first element of that name after `after`.
  const auto changed = [&saved](const std::string& after, const std::string& name,
                                const std::string& value) {
    std::string text = saved;
    const std::size_t from = text.find(after);
    EXPECT_NE(std::string::npos, from) << after;
    if (from == std::string::npos) return text;
    const std::size_t start = text.find("<" + name + ">", from) + name.size() + 2;
    text.replace(start, text.find('<', start) - start, value);
    return text;
  };
  struct Case {
    std::string what;
    std::string bytes;
    std::string message;
  };
  const std::string move = "class_name=\"CameraMoveNode\"";
  const std::string focal = "CameraMoveNode::FrameInfo, invalid mFocalLength in project file";
  const std::string fps = "CameraMoveNode, invalid mFps in project file";
  const std::string background = "SceneNode, invalid mBackgroundFrames in project file";
  const std::string preview = "AnalysisNodeImpl, invalid mPreviewFrames in project file";
  const std::string mean = "FocalLengthModel, invalid mMeanFocalLength in archive";
  for (const Case& c : {
           Case{"a control frame's focal length 0", changed(move, "mFocalLength", "0"), focal},
           Case{"a control frame's focal length -3", changed(move, "mFocalLength", "-3"), focal},
           Case{"a rate of 1e-999", changed(move, "mFps", "1e-999"), fps},
           Case{"a rate of -25", changed(move, "mFps", "-25"), fps},
           Case{"a background frame past the clip",
                changed("<mBackgroundFrames>", "item", "8"), background},
           Case{"a background frame -1", changed("<mBackgroundFrames>", "item", "-1"), background},
           Case{"a preview frame past the clip", changed("<mPreviewFrames>", "item", "8"), preview},
           Case{"a preview frame -1", changed("<mPreviewFrames>", "item", "-1"), preview},
           Case{"an analysis's mean focal length 0",
                changed("<mFocalLengthModel", "mMeanFocalLength", "0"), mean},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.message, openMessage(c.bytes));
  }
}

// The clip's images changed since the save: with frames gone (deleted from the end or from the
// middle, or all of them) its rows would run past the movie, so the project does not open and the
// message names the movie and the counts; more images than before leave the rows as they were.
TEST_F(ProjectFile, AClipWhoseMovieLostFramesDoesNotOpen) {
  auto project = analysedProject(8);
  ASSERT_EQ(Command::Executed, saveAs(*project, file("real.mqp"))) << mErrors.back();
  const std::string saved = contentsOf(file("real.mqp"));
  mRoot->removeChild(project);
  const fs::path frames = mTmp.file("media/frames");
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(frames)) images.push_back(entry.path());
  std::sort(images.begin(), images.end());
  ASSERT_EQ(8u, images.size());
  const fs::path kept = mTmp.file("kept");
  fs::create_directories(kept);
  const auto remove = [&](std::size_t index) {
    fs::rename(images[index], kept / images[index].filename());
  };
  const auto restore = [&] {
    for (const auto& entry : fs::directory_iterator(kept))
      fs::rename(entry.path(), frames / entry.path().filename());
  };
  const std::string movie = "VideoClip: the movie \"" + frames.string() + "\" has ";

  remove(7);
  EXPECT_EQ(movie + "7 frames, the clip shows frames up to 8", openMessage(saved));
  remove(3);
  EXPECT_EQ(movie + "6 frames, the clip shows frames up to 8", openMessage(saved));
  restore();
  EXPECT_EQ("opened", openMessage(saved));
  for (std::size_t i = 0; i < images.size(); ++i) remove(i);
  const std::string none = openMessage(saved);
  EXPECT_NE("opened", none);
  EXPECT_FALSE(none.empty());
  restore();
  // A ninth image: the clip keeps its eight rows.
  marquelle::testing::writeIndexedClipDirectory(mTmp.file("media"), "frames", 9, 64, 64);
  auto reopened = open(file("real.mqp"));
  ASSERT_TRUE(reopened) << mRoot->getLoadError();
  auto analysis = std::dynamic_pointer_cast<AnalysisNodeImpl>(reopened->child(0)->child(0));
  ASSERT_TRUE(analysis);
  EXPECT_EQ(8, analysis->getVideoClipModel()->getFrameCount());
}

// The folder of the movie of every clip a project read holds (its analysable clip, its
// analysis's and its scene's), in that order.
std::vector<std::string> clipFolders(Project& project) {
  std::vector<std::string> folders;
  const auto add = [&folders](framework::BaseNode& node) {
    const VideoClipModel* clip = dynamic_cast<BaseMovieNode&>(node).getVideoClipModel();
    folders.push_back(clip && clip->getMovie() ? clip->getMovie()->getDirectory() : "");
  };
  add(*project.child(0));
  add(*project.child(0)->child(0));
  add(*project.child(1));
  return folders;
}

// Footage that is not where the file says, the file naming it by its absolute path or relative to
// some working folder. Found near the project file (a folder moved whole, the footage beside the
// file), the project opens modified, nothing asked. Found nowhere, the locator is asked once for
// the path all three clips use: a place it names is used by all of them; without an answer, or
// with one that does not do, the open fails naming the movie and the project, attaching nothing.
TEST_F(ProjectFile, FootageNotWhereTheFileSaysIsLookedForNearItThenAskedFor) {
  auto project = analysedProject(8);
  ASSERT_EQ(Command::Executed, saveAs(*project, file("real.mqp"), false)) << mErrors.back();
  mRoot->removeChild(project);
  const std::string absolute = contentsOf(file("real.mqp"));
  const std::string named = "<relativeFilename>" + file("media/frames") + "</relativeFilename>";
  ASSERT_NE(std::string::npos, absolute.find(named));
  const std::string relative = replaced(absolute, named,
                                        "<relativeFilename>media/frames</relativeFilename>");
  fs::rename(file("media/frames"), file("kept"));
  struct Case {
    std::string what;
    std::string text;
    std::string footage;  // where the frames are, below the temporary folder
    std::optional<std::string> answer;  // what the locator says
    std::string folder;   // the clips' folder, empty when the open fails
    int asked;
  };
  const std::string moved = file("moved/media/frames");
  const std::vector<Case> cases{
      {"moved whole", absolute, "moved/media/frames", std::nullopt, moved, 0},
      {"beside the project file", absolute, "moved/frames", std::nullopt, file("moved/frames"), 0},
      {"relative to a working folder", relative, "moved/media/frames", std::nullopt, moved, 0},
      {"moved elsewhere, located", absolute, "elsewhere/take", file("elsewhere/take"),
       file("elsewhere/take"), 1},
      {"moved elsewhere, not located", absolute, "elsewhere/take", std::nullopt, "", 1},
      {"located where it is not", absolute, "elsewhere/take", file("nowhere"), "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(fs::path(file(c.footage)).parent_path());
    fs::rename(file("kept"), file(c.footage));
    fs::create_directories(file("moved"));
    writeBytes(file("moved/real.mqp"), c.text);
    int asked = 0;
    std::string missing;
    mRoot->setFootageLocator([&](const persistence::MissingFootage& footage) {
      ++asked;
      missing = footage.path;
      return c.answer;
    });
    auto read = open(file("moved/real.mqp"));
    EXPECT_EQ(c.asked, asked);
    if (c.asked > 0) {
      EXPECT_EQ(file("media/frames"), missing);
    }
    if (c.folder.empty()) {
      EXPECT_FALSE(read);
      EXPECT_EQ(0, mRoot->childCount());
      ASSERT_TRUE(mRoot->getMissingFootage());
      EXPECT_EQ("The movie " + missing + " used by " + file("moved/real.mqp") + " was not found",
                mRoot->getLoadError());
    } else {
      ASSERT_TRUE(read) << mRoot->getLoadError();
      EXPECT_EQ(std::vector<std::string>(3, c.folder), clipFolders(*read));
      EXPECT_TRUE(read->isModified());
      EXPECT_FALSE(mRoot->getMissingFootage());
      mRoot->removeChild(read);
    }
    fs::rename(file(c.footage), file("kept"));
    fs::remove_all(file("moved"));
  }
  mRoot->setFootageLocator({});
}

// Damaged and hostile files through Open: each opens or gives a message; nothing is attached or
// left behind (AddressSanitizer's leak check sees every node of a failed read).
TEST_F(ProjectFile, DamagedAndHostileFilesGiveAMessage) {
  auto project = attachedProject(1, 2);
  ASSERT_EQ(Command::Executed, saveAs(*project, file("p1/take.mqp")));
  const std::string saved = contentsOf(file("p1/take.mqp"));
  mRoot->removeChild(project);

  const auto refused = [this](const std::string& what, const std::string& bytes) {
    SCOPED_TRACE(what);
    const std::string message = openMessage(bytes);
    EXPECT_NE("opened", message);
    EXPECT_FALSE(message.empty());
  };
  // Cut at every byte: only the whole file opens.
  for (std::size_t length = 0; length < saved.size(); ++length) {
    const std::string message = openMessage(saved.substr(0, length));
    const bool whole = saved.find_first_not_of("\n\r\t ", length) == std::string::npos;
    if (whole) continue;
    ASSERT_NE("opened", message) << length;
    ASSERT_FALSE(message.empty()) << length;
  }
  EXPECT_EQ("opened", openMessage(saved));

  // Hostile files.
  std::string deep = saved.substr(0, saved.find("<children>") + 10);
  deep += "<count>1</count><item_version>0</item_version>";
  for (int i = 0; i < 100000; ++i)
    deep += "<item class_id=\"1\"><BaseMovieNode><Node><children><count>1</count>";
  refused("nesting 100,000 deep", deep);
  refused("a count of 10^12", withValue(saved, "count", "1000000000000"));
  refused("a count of -1", withValue(saved, "count", "-1"));
  refused("a string size of 2^31-1", withValue(saved, "size", "2147483647"));
  const std::string streams = "<item class_id=\"9\" class_name=\"Streams\"";
  refused("a negative class id", replaced(saved, streams, "<item class_id=\"-5\" class_name=\"Streams\""));
  refused("a skipped class id", replaced(saved, streams, "<item class_id=\"12\" class_name=\"Streams\""));
  // The clip's children: the project above it, then its stream group.
  std::string child = replaced(saved, streams,
                               "<item class_id_reference=\"0\" object_id_reference=\"_0\"></item>" + streams);
  {
    const std::size_t count = child.find("<count>1</count>", child.find("class_name=\"TestClip\""));
    child.replace(count, 16, "<count>2</count>");
  }
  refused("a child naming another object", child);
  // Whatever a parent link names, the file opens as written or is refused.
  for (const char* other : {"_0", "_2", "_3", "_4"}) {
    const std::string message =
        openMessage(replaced(saved, "object_id_reference=\"_1\"", std::string("object_id_reference=\"") + other + "\""));
    EXPECT_FALSE(message.empty()) << other;
  }
  // A shape listed twice: the file refers to the first for the second.
  auto frame = std::dynamic_pointer_cast<ControlFrameNode>(project->child(0)->child(0)->child(0)->child(0));
  ASSERT_TRUE(frame);
  frame->insertShape(2, frame->getShape(0));
  framework::writeNodeFile(*project, file("p1/twice.mqp"), "Project");
  const std::string twice = contentsOf(file("p1/twice.mqp"));
  EXPECT_EQ("ControlFrameNode, invalid shape in archive", openMessage(twice));

  // Seeded flips, insertions and deletions.
  auto& rng = marquelle::testing::rng();
  for (int i = 0; i < 1000; ++i) {
    std::string bytes = saved;
    const std::size_t at = rng() % bytes.size();
    switch (i % 3) {
      case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8))); break;
      case 1: bytes.insert(at, 1, static_cast<char>(rng() % 256)); break;
      default: bytes.erase(at, 1 + rng() % 8); break;
    }
    const std::string message = openMessage(bytes);
    ASSERT_FALSE(message.empty()) << i;
  }
}

}  // namespace
}  // namespace marquelle::app::models
