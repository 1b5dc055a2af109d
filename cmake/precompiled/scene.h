// The scene graph's headers (not a kind of its own: the scene_* kinds include it after the models'
// headers): the nodes, drawables, cameras and events that the 3-D widgets and the views build on.
#include <osg/AutoTransform>
#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Node>
#include <osg/StateSet>
#include <osg/Switch>
#include <osg/Texture2D>
#include <osgGA/GUIEventAdapter>
