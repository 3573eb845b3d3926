// Replays a fuzz target's inputs without libFuzzer: every file of the folders (and every file)
// named on the command line runs through LLVMFuzzerTestOneInput once, in name order. The
// tests run it over each target's seed corpus and its regression inputs, so that an input
// that once crashed or hung stays fixed in the normal build and the sanitizer build.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER_OR_FILE...\n";
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const auto& entry : fs::directory_iterator(p))
                if (entry.is_regular_file() && entry.path().filename().string().front() != '.') inputs.push_back(entry.path());
        } else if (fs::is_regular_file(p, ec)) {
            inputs.push_back(p);
        } else {
            std::cerr << argv[0] << ": no input folder or file at " << p.string() << '\n';
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            std::cerr << argv[0] << ": cannot read " << p.string() << '\n';
            return 2;
        }
        const std::string data{std::istreambuf_iterator<char>(in), {}};
        std::cout << p.filename().string() << std::endl;  // names the input that a crash stops at
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    std::cout << inputs.size() << " inputs replayed\n";
    return 0;
}
