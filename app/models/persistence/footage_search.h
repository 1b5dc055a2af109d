#pragma once

// Footage that is not where a project file says. While a project file is read (a FootageSearch
// lives on the reading thread), every clip asks findFootage for the movie file, image folder or
// image file it names. A source that exists is taken as named. One that does not is looked for
// where a project folder moved or copied whole with its media puts it: the named path's last
// elements under the project file's folder, from the most of them down to the name alone (beside
// the project file), a relative name (written against some working folder) first whole under that
// folder. Then the replacements the reader was given (the places the user named for missing
// footage) are tried, also for a file or folder beside a replaced one. A source found elsewhere
// than named marks the read as changed, so that the project differs from its file; one found
// nowhere fails the read with "The movie M used by P was not found", the search keeping what
// was missing, so that the opener can ask the user where it went and read the file again with
// the answer. The asking stays outside the read: a dialog's event loop must not run inside an
// archive read, whose state is the thread's.
// An output clip's folder is not searched: a rendered folder that is gone leaves the clip to be
// rendered again, and a folder of the same name found elsewhere may be another clip's.
//
// GUI thread (the thread that reads projects). Outside a search every path is taken as named.

#include <map>
#include <optional>
#include <string>

namespace marquelle::app::models::persistence {

enum class FootageKind { MovieFile, ImageFolder, ImageFile };

// While it lives, the clips read show written output (a conditioned clip's images): a clip whose
// folder or files are gone is read without a movie, for its node to drop (the clip is then
// written again), and is never looked for or asked about.
class WrittenClipRead {
 public:
  WrittenClipRead();
  ~WrittenClipRead();
  WrittenClipRead(const WrittenClipRead&) = delete;
  WrittenClipRead& operator=(const WrittenClipRead&) = delete;

 private:
  bool mOuter;
};
bool isReadingWrittenClip();

// The footage a read did not find: its path (made absolute and plain, for the user to read), its
// kind, and the project file that names it.
struct MissingFootage {
  std::string path;
  FootageKind kind = FootageKind::MovieFile;
  std::string projectFile;
};

// The places the user named for missing footage, by the path the project file gives.
using FootageReplacements = std::map<std::string, std::string>;

class FootageSearch {
 public:
  // For the read of the project file at projectFile (absolute).
  FootageSearch(std::string projectFile, FootageReplacements replacements);
  ~FootageSearch();
  FootageSearch(const FootageSearch&) = delete;
  FootageSearch& operator=(const FootageSearch&) = delete;

  // Some footage was taken from another place than the file names.
  bool isChanged() const { return mChanged; }
  // The footage that failed the read, if one did.
  const std::optional<MissingFootage>& missing() const { return mMissing; }

 private:
  friend std::string findFootage(const std::string& named, FootageKind kind);
  std::optional<std::string> find(const std::string& named, FootageKind kind) const;

  std::string mProjectFile;
  FootageReplacements mReplacements;
  bool mChanged = false;
  std::optional<MissingFootage> mMissing;
  FootageSearch* mOuter;
};

// The path the clip opens for the one its file names (see above). In a search, footage found
// nowhere throws core::exception::Exception with missingFootageMessage.
std::string findFootage(const std::string& named, FootageKind kind);

// "The movie " + movie + " used by " + projectFile + " was not found"
std::string missingFootageMessage(const MissingFootage& missing);

}  // namespace marquelle::app::models::persistence
