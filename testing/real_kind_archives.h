#pragma once

// The fuzzing of project files of the program's real node kinds: a project of every stored kind
// (an analysable clip over an image sequence with its analysis and a stream group whose streams
// carry control frames with shapes, a scene with action streams, a camera move timing them, and
// the output clips below the move), and the check every text read as such a project must pass:
// read or refused with a message, the reading leaving no node behind (the leak checker of the
// sanitized build sees a node a failed read keeps). GUI thread, like every node.

#include <string>

namespace marquelle::testing {

// Which kinds the project holds: the analysable clip with its analysis and streams, the scene
// with its streams, camera move and output clips, or both.
enum class RealKinds { Clip, Scene, Whole };

// Writes the images the project's clips read into `folder` (which must exist) and returns the
// project file of that folder, its path names relative to it. Every call writes them anew.
std::string realKindsProjectFile(const std::string& folder, RealKinds kinds = RealKinds::Whole);

// What is wrong with how the bytes read as a project file in `folder` (relative names resolved
// against it): a refusal without a message or an exception of no known kind; empty when nothing
// is. `outcome` gets "read" or the message of the refusal when it is given, followed, for a
// refusal once the header is read, by ": " and the elements then open.
std::string realKindsUnsoundness(const std::string& bytes, const std::string& folder,
                                 std::string* outcome = nullptr);

}  // namespace marquelle::testing
