/*
 * Runs the generator shell on the commodity code package definition.
 */
#include "jobs/codes/code_tables.h"
#include "shell/frame.h"

int main(int argc, char** argv) {
    return quarn::shell::RunGenerator(argc, argv, quarn::jobs::codes::commodityPackage());
}
