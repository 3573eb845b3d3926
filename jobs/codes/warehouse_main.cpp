/*
 * Runs the generator shell on a code table package built from the warehouse job.
 */
#include "jobs/codes/code_tables.h"
#include "shell/frame.h"

int main(int argc, char** argv) {
    static const auto def = quarn::jobs::codes::codeTablePackage(quarn::jobs::codes::warehouseJob());
    return quarn::shell::RunGenerator(argc, argv, def);
}
