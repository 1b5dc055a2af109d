#pragma once

// The archived forms of the project-tree nodes and shapes of app/models in project files, node
// copies and the clipboard: every Boost.Serialization instantiation of them, with their export
// keys ("Project", "Streams", "Stream", "ControlFrame", "Polygon", "Rectangle", "SubClip",
// "AnalysableNode", "ImportedMovie", "CameraMoveNode", "SceneNode", "VideoClip",
// "AnalysedCameraMove", "AnalysisNodeImpl", "RollingShutterNodeImpl", "RenderableNode",
// "OutputClipNode", "BackgroundClipNode", "ForegroundClipNode", "ConditionedClipNode", and the
// conditioners' "FrameConditioner", "GammaCorrector", "ExposureBalancer"), is made in
// archived_forms.cpp for the XML archives (boost::archive::xml_oarchive for writing;
// core::archive::XmlInputArchive and boost::archive::xml_iarchive for reading).
//
// A static library drops an object file that nothing names, and with it the registration of
// the export keys: the program's main and the test main call registerArchivedForms, which
// names it. Calling it again does nothing more.

namespace marquelle::app::models {
class RenderProgress;
class VideoClipModel;
}

namespace marquelle::app::models::persistence {

void registerArchivedForms();

// Called by a clip kind's form as its read begins, so that a clip member takes over (and, when
// the read fails, destroys) exactly the clip just read, and refuses a clip the file refers to
// again. GUI thread, like every read of nodes.
void noteClipRead(VideoClipModel& clip);
// The same for a render report, so that a renderable node takes over exactly the report read.
void noteProgressRead(RenderProgress& progress);

}  // namespace marquelle::app::models::persistence
