// Any bytes as a JSON text: the program's reader takes exactly what the library it replaced
// takes, and reads the same values from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "json_same.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(vellomar::JsonReadAlike(text));
    return 0;
}
