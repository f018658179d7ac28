// Record texts: reading any text against a field splitter written from the rules, building
// and reading again (a round trip), and fitting an over-long text into the list file's limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "lists/win_descr.h"
#include "support/text_format.h"

using namespace vellomar;
using namespace vellomar::fuzz;

namespace {

void CheckSame(const TWinDescr& d, const ReferenceRecord& r) {
    FUZZ_CHECK(d.Spare1 == r.Fields[0]);
    FUZZ_CHECK(d.Title == r.Fields[1]);
    FUZZ_CHECK(d.URL == r.Fields[2]);
    FUZZ_CHECK(d.Spare2 == r.Fields[3]);
    FUZZ_CHECK(d.Flag == r.Flag);
    FUZZ_CHECK(d.Spare3 == r.Spare3);
    FUZZ_CHECK(d.Added == r.Added);
}

std::string Build(const TWinDescr& d) {
    return RecordText(d.Spare1, d.Title, d.URL, d.Spare2, d.Flag, d.Spare3, d.Added);
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // 0: the text as it is; 1: a run spliced into the text; 2: a run spliced into a field of a
    // record built from it (as the program builds every record it keeps in memory).
    int mode = input.ConsumeIntegralInRange<int>(0, 2);
    size_t run = input.ConsumeIntegralInRange<size_t>(0, 40000);
    char fill = input.ConsumeIntegral<char>();
    int field = input.ConsumeIntegralInRange<int>(0, 3);
    size_t at = input.ConsumeIntegral<uint16_t>();
    std::string text = input.ConsumeRemainingBytesAsString();
    if (fill == kFieldSeparator)
        fill = 'x';
    if (mode == 1)
        text.insert(std::min(at, text.size()), run, fill);

    TWinDescr d = ParseRecordText(text);
    CheckSame(d, ReferenceParseRecord(text));

    // Built again, the fields read back the same, and building is stable from then on.
    std::string built = Build(d);
    FUZZ_CHECK(ParseRecordText(built) == d);
    FUZZ_CHECK(Build(ParseRecordText(built)) == built);
    FUZZ_CHECK(built == Format("%s\x01%s\x01%s\x01%s\x01%d\x01%d\x01%d",
                               {d.Spare1, d.Title, d.URL, d.Spare2, int32_t{d.Flag},
                                int32_t{d.Spare3}, d.Added}));
    std::string appended = "x";
    AppendRecordText(appended, d.Spare1, d.Title, d.URL, d.Spare2, d.Flag, d.Spare3, d.Added);
    FUZZ_CHECK(appended == "x" + built);

    // Any text fits the list file's limit, and one that fits stays as it is.
    std::string fitted = FitRecordText(text);
    FUZZ_CHECK(fitted.size() <= kMaxRecordText);
    if (text.size() <= kMaxRecordText)
        FUZZ_CHECK(fitted == text);

    if (mode == 2) {
        TWinDescr big = d;
        std::string* fields[] = {&big.Spare1, &big.Title, &big.URL, &big.Spare2};
        std::string& grown = *fields[field];
        grown.insert(std::min(at, grown.size()), run, fill);
        std::string longText = Build(big);
        TWinDescr fit = ParseRecordText(FitRecordText(longText));
        FUZZ_CHECK(FitRecordText(longText).size() <= kMaxRecordText);
        // The numbers are kept, the spare fields only lose their ends, and the masks still
        // match the window the record was made from.
        FUZZ_CHECK(fit.Flag == big.Flag && fit.Spare3 == big.Spare3 && fit.Added == big.Added);
        FUZZ_CHECK(StartsWith(big.Spare1, fit.Spare1));
        FUZZ_CHECK(StartsWith(big.Spare2, fit.Spare2));
        FUZZ_CHECK(MatchMask(fit.Title, big.Title));
        FUZZ_CHECK(MatchMask(fit.URL, big.URL));
        if (longText.size() <= kMaxRecordText)
            FUZZ_CHECK(fit == big);
    }
    return 0;
}
