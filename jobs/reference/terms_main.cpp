/*
 * Runs the shell generator on the terms package.
 */
#include "jobs/reference/reference_packages.h"
#include "shell/frame.h"

// Passes the command-line arguments through and returns the generator's exit status.
int main(int argc, char** argv) {
    return quarn::shell::RunGenerator(argc, argv, quarn::jobs::reference::termsPackage());
}
