#include <iostream>

#include "cli/run.h"
#include "common/clock.h"
#include "platform/environment.h"

int main(int argc, char** argv) {
  quillfen::SystemClock clock;
  return quillfen::cli::Run(argc, argv, std::cin, std::cout, std::cerr, clock,
                            quillfen::ProcessEnvironment());
}
