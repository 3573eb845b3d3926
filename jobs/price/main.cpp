#include "jobs/price/price_package.h"
#include "shell/frame.h"

int main(int argc, char** argv) {
    using namespace quarn;
    return shell::RunGenerator(argc, argv, jobs::price::pricePackage(), jobs::price::priceOptions());
}
