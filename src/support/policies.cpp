#include "support/policies.h"

#include <exception>
#include <functional>

#include "support/ascii.h"
#include "support/text_format.h"
#include "support/texts.h"
#include "support/version_stamp.h"

namespace vellomar {

namespace {

constexpr TRegRoot kRoots[] = {TRegRoot::LocalMachine, TRegRoot::CurrentUser};

const char* RootName(TRegRoot root) {
    return root == TRegRoot::LocalMachine ? "HKLM" : "HKCU";
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One root's policy key, opened for reading; the values are read through it.
class TPolicyReader {
public:
    TPolicyReader(TRegistryStore& registry, TRegRoot root, TPolicyProblems& problems)
        : root_(root), problems_(problems) {
        try {
            key_ = registry.OpenKey(root, PolicyKeyPath(), TRegAccess::Read);
        } catch (const std::exception& e) {
            Problem("", std::string("the key cannot be read: ") + e.what());
        }
    }

    void Problem(std::string_view name, std::string_view why) {
        problems_.push_back(
            Format("Policy %s\\%s\\%s ignored: %s", {RootName(root_), PolicyKeyPath(), name, why}));
    }

    std::optional<TRegValue> Read(const std::string& name) {
        if (!key_)
            return std::nullopt;
        try {
            return key_->ReadValue(name);
        } catch (const std::exception& e) {
            Problem(name, std::string("cannot be read: ") + e.what());
            return std::nullopt;
        }
    }

    // A DWORD within min..max.
    std::optional<int32_t> DWord(const std::string& name, int32_t min, int32_t max) {
        std::optional<TRegValue> value = Read(name);
        if (!value)
            return std::nullopt;
        if (value->Type != TRegType::DWord || value->Data.size() != 4) {
            Problem(name, "not a REG_DWORD");
            return std::nullopt;
        }
        const uint32_t n = static_cast<uint32_t>(value->Data[0]) |
                           static_cast<uint32_t>(value->Data[1]) << 8 |
                           static_cast<uint32_t>(value->Data[2]) << 16 |
                           static_cast<uint32_t>(value->Data[3]) << 24;
        if (n < static_cast<uint32_t>(min) || n > static_cast<uint32_t>(max)) {
            Problem(name, Format("%u is not between %d and %d", {n, min, max}));
            return std::nullopt;
        }
        return static_cast<int32_t>(n);
    }

    std::optional<bool> Switch(const std::string& name) {
        std::optional<int32_t> n = DWord(name, 0, 1);
        if (!n)
            return std::nullopt;
        return *n != 0;
    }

    std::optional<std::string> Language(const std::string& name) {
        std::optional<TRegValue> value = Read(name);
        if (!value)
            return std::nullopt;
        if (value->Type != TRegType::String) {
            Problem(name, "not a REG_SZ");
            return std::nullopt;
        }
        std::string text(value->Data.begin(), value->Data.end());
        text.erase(std::min(text.find('\0'), text.size()));
        if (text.empty())
            return text;
        const TLanguage* language = LanguageByTag(text);
        if (!language) {
            Problem(name, "not a language of Vellomar");
            return std::nullopt;
        }
        return std::string(language->Tag);
    }

    // nullopt when the value is missing or not a list at all; the damaged lines of a list
    // are left out one by one.
    std::optional<std::vector<TPolicyEntry>> Entries(const std::string& name) {
        std::optional<TRegValue> value = Read(name);
        if (!value)
            return std::nullopt;
        if (value->Type != TRegType::MultiString) {
            Problem(name, "not a REG_MULTI_SZ");
            return std::nullopt;
        }
        std::vector<TPolicyEntry> entries;
        const std::string_view data(reinterpret_cast<const char*>(value->Data.data()),
                                    value->Data.size());
        size_t start = 0;
        int lineNumber = 0;
        while (start < data.size()) {
            size_t end = std::min(data.find('\0', start), data.size());
            const std::string_view line = data.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            if (Trimmed(line).empty())
                continue;
            std::optional<TPolicyEntry> entry = ParsePolicyLine(line);
            if (!entry) {
                Problem(name, Format("line %d is damaged", {lineNumber}));
                continue;
            }
            if (entries.size() == kMaxPolicyEntries) {
                Problem(name, Format("more than %d entries, the rest are left out",
                                     {static_cast<int32_t>(kMaxPolicyEntries)}));
                break;
            }
            entries.push_back(std::move(*entry));
        }
        return entries;
    }

private:
    TRegRoot root_;
    TPolicyProblems& problems_;
    std::unique_ptr<TRegistryKey> key_;
};

// The machine's value when it has a good one, else the user's.
template <typename T>
void Take(std::optional<T>& out, std::vector<TPolicyReader>& readers,
          const std::function<std::optional<T>(TPolicyReader&)>& read) {
    for (TPolicyReader& reader : readers) {
        std::optional<T> value = read(reader);
        if (value && !out)
            out = std::move(value);
    }
}

}  // namespace

std::string PolicyKeyPath() {
    return "SOFTWARE\\Policies\\Quarnel\\" + AppVersion.ProductName;
}

bool TPolicies::Any() const {
    return SwitchSmart || MonitorTimeout || Language || Learning || AddressReaderOff ||
           TabNotices || !CloseIt.empty() || !AllowIt.empty();
}

std::optional<TPolicyEntry> ParsePolicyLine(std::string_view line) {
    if (line.size() > kMaxPolicyLine)
        return std::nullopt;
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return std::nullopt;
        if (c == '\x7f')
            return std::nullopt;
    }
    const size_t bar = line.find('|');
    TPolicyEntry entry;
    entry.Title = std::string(Trimmed(line.substr(0, bar)));
    if (bar != std::string_view::npos)
        entry.URL = std::string(Trimmed(line.substr(bar + 1)));
    if (entry.Title.empty() && entry.URL.empty())
        return std::nullopt;  // a line that would match every window is no one's meaning
    // Tabs are blanks in the lists' records too.
    for (std::string* mask : {&entry.Title, &entry.URL}) {
        for (char& c : *mask) {
            if (c == '\t')
                c = ' ';
        }
        if (mask->empty())
            mask->assign(1, '*');  // not = "*": GCC 12 at -O3 warns of an overlap that is not there
    }
    return entry;
}

TPolicies ReadPolicies(TRegistryStore& registry, TPolicyProblems& problems) {
    std::vector<TPolicyReader> readers;
    for (TRegRoot root : kRoots)
        readers.emplace_back(registry, root, problems);
    TPolicies p;
    Take<int32_t>(p.SwitchSmart, readers,
                  [](TPolicyReader& r) { return r.DWord("SwitchSmart", 1, 3); });
    Take<int32_t>(p.MonitorTimeout, readers, [](TPolicyReader& r) {
        return r.DWord("MonitorTimeout", kPolicyMinSeconds, kPolicyMaxSeconds);
    });
    Take<std::string>(p.Language, readers, [](TPolicyReader& r) { return r.Language("Language"); });
    Take<bool>(p.Learning, readers, [](TPolicyReader& r) { return r.Switch("Learning"); });
    Take<bool>(p.AddressReaderOff, readers,
               [](TPolicyReader& r) { return r.Switch("AddressReaderOff"); });
    Take<bool>(p.TabNotices, readers, [](TPolicyReader& r) { return r.Switch("TabNotices"); });
    std::optional<std::vector<TPolicyEntry>> closeIt, allowIt;
    Take<std::vector<TPolicyEntry>>(closeIt, readers,
                                    [](TPolicyReader& r) { return r.Entries("CloseIt"); });
    Take<std::vector<TPolicyEntry>>(allowIt, readers,
                                    [](TPolicyReader& r) { return r.Entries("AllowIt"); });
    p.CloseIt = closeIt.value_or(std::vector<TPolicyEntry>{});
    p.AllowIt = allowIt.value_or(std::vector<TPolicyEntry>{});
    return p;
}

TRegValue PolicyLines(const std::vector<std::string>& lines) {
    TRegValue value{TRegType::MultiString, {}};
    for (const std::string& line : lines) {
        value.Data.insert(value.Data.end(), line.begin(), line.end());
        value.Data.push_back(0);
    }
    value.Data.push_back(0);
    return value;
}

}  // namespace vellomar
