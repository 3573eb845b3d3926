/*
 * Runs the shell generator on the supplier package.
 */
#include "jobs/supplier/supplier_package.h"
#include "shell/frame.h"

int main(int argc, char** argv) {
    return quarn::shell::RunGenerator(argc, argv, quarn::jobs::supplier::supplierPackage());
}
