#pragma once

// The archived forms of the project-tree nodes and shapes of app/models in project files, node
// copies and the clipboard: every Boost.Serialization instantiation of them, with their export
// keys ("Project", "Streams", "Stream", "ControlFrame", "Polygon", "Rectangle"), is made in
// archived_forms.cpp for the XML archives (boost::archive::xml_oarchive for writing;
// core::archive::XmlInputArchive and boost::archive::xml_iarchive for reading).
//
// A static library drops an object file that nothing names, and with it the registration of
// the export keys: the program's main and the test main call registerArchivedForms, which
// names it. Calling it again does nothing more.

namespace marquelle::app::models::persistence {

void registerArchivedForms();

}  // namespace marquelle::app::models::persistence
