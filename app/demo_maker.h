#pragma once

// The demo project that the program opens when it is tried out: 24 PNG frames of 480 × 360 of the
// synthetic nodal clip, imported, made a project, validated and analysed, with a scene, a camera
// move and a background clip ("Nearest frame") rendered, saved as a project file. Every step is
// a command given to a controller of the maker's own, as the window gives them.
//
// GUI thread, with a Qt application object in place; runs the event loop while the long commands
// run. Registers the model's meta-types and archived forms itself.

#include <filesystem>

namespace marquelle::app {

// Writes the frames to <directory>/frames, the background clip's images to
// <directory>/background and the project to <directory>/demo.mqs, and returns the project's path.
// A relative directory is taken against the working folder; the project names its frames and
// images relative to its file, so the folder opens wherever it is copied.
// Throws core::exception::Exception naming the command that was refused or failed, or that did
// not end within ten minutes.
std::filesystem::path makeDemoProject(const std::filesystem::path& directory);

}  // namespace marquelle::app
