// The main of the test executables of the application layer: the tests run on the main thread
// inside a QCoreApplication, or an offscreen QApplication when built with MARQUELLE_QT_WIDGETS,
// so that signals, events and (for widgets) the clipboard work as in the program. Built with
// MARQUELLE_QT_DISPLAY it is the main of the display tests: a QApplication on the platform the
// test names (xcb under Xvfb). The application meta-types (the framework's, then those of the
// libraries the program links, meta_type_registrations.h) are registered first, as the program's
// main does; the random sources are reseeded before each test.

#include <gtest/gtest.h>

#if defined(MARQUELLE_QT_WIDGETS) || defined(MARQUELLE_QT_DISPLAY)
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#ifdef MARQUELLE_QT_DISPLAY
#include <dlfcn.h>
#include <link.h>

#include <string>
#endif

#include "app/framework/meta_types.h"
#include "testing/meta_type_registrations.h"
#include "testing/reseeder.h"
#include "testing/source_filter.h"

#ifdef MARQUELLE_QT_DISPLAY
namespace {

// Mesa's driver stays loaded until the process ends: unloaded at exit, the memory it still holds
// would reach the leak checker without names, hiding any leak of the program's own.
// The software driver lies in the dri folder beside Mesa's GLX library.
void pinOpenGLDriver() {
  void* glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
  link_map* map = nullptr;
  if (!glx || dlinfo(glx, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return;
  std::string folder = map->l_name;
  folder.erase(folder.find_last_of('/') + 1);
  dlopen((folder + "dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}

}  // namespace
#endif

int main(int argc, char** argv) {
#if defined(MARQUELLE_QT_DISPLAY)
  pinOpenGLDriver();
  QApplication application(argc, argv);
#elif defined(MARQUELLE_QT_WIDGETS)
  // Tests never need a display: offscreen unless the caller chose another platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
#else
  QCoreApplication application(argc, argv);
#endif
  marquelle::app::framework::registerMetaTypes();
  marquelle::testing::registerApplicationMetaTypes();
  ::testing::InitGoogleTest(&argc, argv);
  if (!marquelle::testing::keepTestsOfNamedSources()) return 1;
  ::testing::UnitTest::GetInstance()->listeners().Append(new marquelle::testing::Reseeder);
  return RUN_ALL_TESTS();
}
