#include <iostream>

#include "app/command_line.h"
#include "app/marquelle.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
  using namespace marquelle::app;
  // The application object goes before the report of what escaped is written.
  return runReported(
      [&] {
        Marquelle application(argc, argv);
        if (!checkOpenGL()) return 1;
        readCommandLine(argc, argv, std::cout);
        return 0;
      },
      std::cerr);
}
