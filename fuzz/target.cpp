// One libFuzzer target: the entry point named by W5_FUZZ_TARGET (see entry_points.h).
#include "fuzz/entry_points.h"

#include <cstdio>
#include <cstdlib>

namespace {

const w5::fuzz::TFuzzTarget& Target() {
    static const w5::fuzz::TFuzzTarget* target = [] {
        const w5::fuzz::TFuzzTarget* t = w5::fuzz::FindTarget(W5_FUZZ_TARGET);
        if (!t) {
            std::fprintf(stderr, "no fuzz entry point named %s\n", W5_FUZZ_TARGET);
            std::abort();
        }
        return t;
    }();
    return *target;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    Target().Run(Data, Size);
    return 0;
}
