// MatchMask, FindMatch and FindExact on any masks, texts and record texts, against a slow
// matcher and a field splitter written from the rules (a differential target).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "lists/win_descr.h"

using namespace vellomar;
using namespace vellomar::fuzz;

namespace {

// Masks long enough to reach the 9,999-byte cut after a leading asterisk, without inputs
// that long: a run of one byte spliced in somewhere.
std::string TakeMask(FuzzedDataProvider& input) {
    std::string mask = input.ConsumeRandomLengthString(64);
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
        size_t run = input.ConsumeIntegralInRange<size_t>(9990, 10010);
        char fill = input.ConsumeIntegral<char>();
        size_t at = input.ConsumeIntegralInRange<size_t>(0, mask.size());
        mask.insert(at, run, fill);
    }
    return mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);

    std::string mask = TakeMask(input);
    std::string text = input.ConsumeRandomLengthString(10100);
    FUZZ_CHECK(MatchMask(mask, text) == ReferenceMatch(mask, text));

    // A list of records, some built from fields, some raw texts with separators anywhere.
    TWinDescrList list;
    std::vector<ReferenceRecord> reference;
    size_t count = input.ConsumeIntegralInRange<size_t>(0, 6);
    for (size_t i = 0; i < count; ++i) {
        std::string record;
        if (input.ConsumeBool()) {
            std::string title = input.ConsumeRandomLengthString(24);
            std::string url = input.ConsumeRandomLengthString(24);
            record = RecordText("", title, url, "", 1, 0, 0);
        } else {
            record = input.ConsumeRandomLengthString(48);
        }
        list.Add(record);
        reference.push_back(ReferenceParseRecord(record));
    }
    std::string title = input.ConsumeRandomLengthString(24);
    std::string url = input.ConsumeRemainingBytesAsString();
    // Half of the time ask with a record's own fields, which the look-ups must find.
    if (!reference.empty() && !title.empty() && (title[0] & 1)) {
        const ReferenceRecord& r = reference[static_cast<size_t>(title[0]) % reference.size()];
        title = r.Fields[1];
        url = r.Fields[2];
    }

    int match = -1;
    int exact = -1;
    for (size_t i = 0; i < reference.size(); ++i) {
        const ReferenceRecord& r = reference[i];
        if (match < 0 && ReferenceMatch(r.Fields[1], title) && ReferenceMatch(r.Fields[2], url))
            match = static_cast<int>(i);
        if (exact < 0 && r.Fields[1] == title && r.Fields[2] == url)
            exact = static_cast<int>(i);
    }
    FUZZ_CHECK(list.FindMatch(title, url) == match);
    FUZZ_CHECK(list.FindExact(title, url) == exact);
    return 0;
}
