#include <QCoreApplication>

#include <iostream>

#include "app/demo_maker.h"
#include "app/start_up.h"

// Makes the demo project in the directory named by the one argument.
int main(int argc, char** argv) {
  using namespace marquelle::app;
  return runReported(
      [&] {
        QCoreApplication application(argc, argv);
        if (argc != 2) {
          std::cerr << "usage: marquelle_demo DIRECTORY" << std::endl;
          return 1;
        }
        std::cout << makeDemoProject(argv[1]).string() << std::endl;
        return 0;
      },
      std::cerr);
}
