// MatchMask, FindMatch and FindExact on any masks, texts and record texts, against a slow
// matcher and a field splitter written from the rules (a differential target).
// Input, in lines: a mask, a text, the title and the URL asked for, then up to eight record
// texts (0x01 between fields), the last taking the rest. A mask line that starts with 0x7F
// and two more bytes N and C stands for its remaining bytes with 9,990 + N % 21 bytes C
// inserted after the first: masks that reach the cut at 9,999 bytes without inputs that long.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "split_input.h"
#include "lists/win_descr.h"

using namespace vellomar;
using namespace vellomar::fuzz;

namespace {

std::string Mask(const std::string& line) {
    if (line.size() < 3 || line[0] != '\x7f')
        return line;
    std::string mask = line.substr(3);
    size_t run = 9990 + static_cast<unsigned char>(line[1]) % 21;
    mask.insert(mask.empty() ? 0 : 1, run, line[2]);
    return mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines =
        SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), '\n', 12);
    size_t records = lines.size() > 4 ? lines.size() - 4 : 0;
    lines.resize(4 + records);

    std::string mask = Mask(lines[0]);
    const std::string& text = lines[1];
    FUZZ_CHECK(MatchMask(mask, text) == ReferenceMatch(mask, text));

    const std::string& title = lines[2];
    const std::string& url = lines[3];
    TWinDescrList list;
    std::vector<ReferenceRecord> reference;
    for (size_t i = 0; i < records; ++i) {
        list.Add(lines[4 + i]);
        reference.push_back(ReferenceParseRecord(lines[4 + i]));
    }
    // Masks made long in the same way, as a record's title and URL.
    if (records > 0 && lines[0].size() >= 3 && lines[0][0] == '\x7f') {
        list.Add(RecordText("", Mask(lines[0]), Mask(lines[0]), "", 1, 0, 0));
        reference.push_back(ReferenceParseRecord(list.Strings(list.Count() - 1)));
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
