/*
 * Starts the program inside runReported: the OpenGL check ends it with 1 before a window is built,
 * and otherwise the result of the event loop is returned.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileOpenEvent>

#include <iostream>

#include <osg/Notify>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/marquelle.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
  using namespace marquelle::app;
  // The window and the application object go before the report of what escaped is written.
  return runReported(
      [&] {
        Marquelle application(argc, argv);
        if (!checkOpenGL()) return 1;
        MainWindow window;
        application.setMainWindow(&window);
        osg::setNotifyLevel(osg::ALWAYS);
        const CommandLine commandLine = readCommandLine(argc, argv, std::cout);
        // The open request is queued, so the application object handles it once events are
        // processed, not in the middle of this start-up sequence.
        if (!commandLine.loadProject.empty())
          QCoreApplication::postEvent(
              &application,
              new QFileOpenEvent(QFile::decodeName(commandLine.loadProject.c_str())));
        window.showOnStartup();
        return QApplication::exec();
      },
      std::cerr);
}
