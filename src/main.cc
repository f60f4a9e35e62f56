/*
 * Hands the process's arguments, standard streams, clock and environment to cli::Run, whose result
 * becomes the exit status.
 */
#include <iostream>

#include "cli/run.h"
#include "common/clock.h"
#include "platform/environment.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  quillfen::SystemClock clock;
  // Descriptors 1 and 2 are standard output and standard error.
  const quillfen::cli::Terminals terminals{quillfen::IsTerminal(1),
                                           quillfen::IsTerminal(2)};
  return quillfen::cli::Run(argc, argv, std::cin, std::cout, std::cerr, clock,
                            quillfen::ProcessEnvironment(), terminals);
}
