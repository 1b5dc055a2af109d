#pragma once

// Project: one open project of the project tree, a movie node treated as the root of its own
// subtree. It holds the path of its project file, decides which node kinds hang directly below
// it, offers Save, Save As and Close (and no rename, delete, copy, cut or paste), and knows
// whether it has changes not yet saved.
//
// The modified mark follows the project's history, not a count: every change of a node of the
// project reaches the project through the tree's treeChanged, together with the command run it
// belongs to (framework::Command::currentNotice). An undo steps back one change; a change by the
// command just ahead (a redo) steps forward; any other change drops what lies ahead, the saved
// point with it. So saving, undoing and making another edit leaves the project modified, as it
// is. The two notices of one long command's end are one change; a notice outside any command is
// a change of its own.
//
// GUI thread only. Archived (class version 2, export key "Project"; versions 1 and 2 read) as its
// Node part under "Project", then "mUseRelativePaths" (version 2); the file path and the history
// are not archived. Writing sets the base of relative path names first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include "app/models/nodes/base_movie_node.h"

namespace marquelle::app::models {

class Project : public BaseMovieNode {
  Q_OBJECT

 public:
  // Named after its type, without children (reading, and the projects made from a movie).
  Project();
  // Around one new analysable node with a copy of the clip (VideoClipModel::clone), named.
  Project(VideoClipModel& clip, const QString& name);
  ~Project() override;

  bool isTreatedAsRoot() const override { return true; }
  // The node kinds a project holds directly, whatever its busy state.
  bool canAttach(const framework::BaseNodePtr& child) override;
  // "*" in front while modified: "*Project:shot".
  QString name() const override;
  // The tool tip is the file path, or "(unsaved)".
  QVariant data(int role) const override;
  // The clip of the first child when that is an analysable clip with one; null when no child is
  // an analysable clip; otherwise (analysable clips after another first child, or a first one
  // without a clip) throws std::logic_error "project has no analysable child nodes".
  VideoClipModel* getVideoClipModel() override;

  bool isModified() const;
  // The project as it is now is the saved one.
  void setSaved();
  // The project as it is now differs from its file (read with footage found elsewhere than the
  // file says): modified until it is saved, whatever is undone.
  void setUnsaved() { mSaved.reset(); }
  const std::string& getFilename() const { return mFilename; }
  // Also renames the project after the file's last component ("." for a path ending in "/").
  void setFilename(const std::string& path);
  // The project file's directory; without a file, that of the project's movie, and without a
  // clip of an analysable first child std::logic_error "project has no analysable child nodes".
  std::string getDirectory();
  bool getUseRelativePaths() const { return mUseRelativePaths; }
  void setUseRelativePaths(bool use) { mUseRelativePaths = use; }

 public slots:
  // A change (or an undo, `undone`) in the subtree under top; counted when top is this project.
  void treeChanged(const framework::BaseNode* top, bool undone);

 private:
  void setUpCommands();

  friend class boost::serialization::access;
  template <class Archive>
  void save(Archive& archive, unsigned int version) const;
  template <class Archive>
  void load(Archive& archive, unsigned int version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

  std::string mFilename;
  // The command serial of every change (0 for one outside a command), in order; the first
  // mPosition of them are applied. mSaved is the position of the saved state, none once dropped.
  std::vector<std::uint64_t> mHistory;
  std::size_t mPosition = 0;
  std::optional<std::size_t> mSaved = 0;
  std::uint64_t mLastCall = 0;
  bool mUseRelativePaths = false;
};

}  // namespace marquelle::app::models

BOOST_CLASS_VERSION(marquelle::app::models::Project, 2)
