// libFuzzer target for the editor's document: the text, then up to 64 bytes
// of edits chosen from the input's end (after a NUL).

#include "fuzz/DocumentChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.rfind('\0');
    const std::string_view text = split == std::string_view::npos ? input : input.substr(0, split);
    const std::string_view choices = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1, 64);
    if (const std::string fault = fuzzing::documentHolds(text, choices); !fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
