// The main of the test executables of the application layer: the tests run on the main thread
// inside a QCoreApplication, or an offscreen QApplication when built with MARQUELLE_QT_WIDGETS,
// so that signals, events and (for widgets) the clipboard work as in the program. The application
// meta-types (the framework's, then those of the libraries the program links,
// meta_type_registrations.h) are registered first, as the program's main does; the random
// sources are reseeded before each test.

#include <gtest/gtest.h>

#ifdef MARQUELLE_QT_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include "app/framework/meta_types.h"
#include "testing/meta_type_registrations.h"
#include "testing/reseeder.h"

int main(int argc, char** argv) {
#ifdef MARQUELLE_QT_WIDGETS
  // Tests never need a display: offscreen unless the caller chose another platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
#else
  QCoreApplication application(argc, argv);
#endif
  marquelle::app::framework::registerMetaTypes();
  marquelle::testing::registerApplicationMetaTypes();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new marquelle::testing::Reseeder);
  return RUN_ALL_TESTS();
}
