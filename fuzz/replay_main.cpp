// Replays a fuzz target's inputs without libFuzzer: every file of the folders (and every file)
// named on the command line runs through LLVMFuzzerTestOneInput once, in name order. The
// tests run it over each target's seed corpus and its regression inputs, so that an input
// that once crashed or hung stays fixed in the normal build and the sanitizer build.
// `--stack KIB` first runs the inputs on a thread of that stack size, as a program that
// embeds the target might give it, so that deep recursion shows as a crash.
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replay(const std::vector<std::filesystem::path>& inputs, const char* program) {
    for (const auto& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            std::cerr << program << ": cannot read " << p.string() << '\n';
            return 2;
        }
        const std::string data{std::istreambuf_iterator<char>(in), {}};
        std::cout << p.filename().string() << std::endl;  // names the input that a crash stops at
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    std::cout << inputs.size() << " inputs replayed\n";
    return 0;
}

struct Replay {
    const std::vector<std::filesystem::path>* inputs;
    const char* program;
    int status;
};

void* replayOnThread(void* arg) {
    auto* r = static_cast<Replay*>(arg);
    r->status = replay(*r->inputs, r->program);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    long stackKib = 0;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--stack") {
        stackKib = std::strtol(argv[2], nullptr, 10);
        first = 3;
    }
    if (argc <= first || (first == 3 && stackKib < 64)) {
        std::cerr << "usage: " << argv[0] << " [--stack KIB] FOLDER_OR_FILE...\n";
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = first; i < argc; ++i) {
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
    if (stackKib == 0) return replay(inputs, argv[0]);
    Replay r{&inputs, argv[0], 2};
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, static_cast<std::size_t>(stackKib) * 1024) != 0 ||
        pthread_create(&thread, &attr, replayOnThread, &r) != 0) {
        std::cerr << argv[0] << ": cannot start a thread with a stack of " << stackKib << " KiB\n";
        return 2;
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return r.status;
}
