#include "win32/tab_pipe.h"

#include <sddl.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "tabs/tab_protocol.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

// The text form of the SID of the user this process runs as; "" when unknown.
std::string CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "";
    THandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return "";
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return "";
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return "";
    std::string sid = Utf8FromWide(text, wcslen(text));
    LocalFree(text);
    return sid;
}

}  // namespace

std::string ProcessImagePath(DWORD pid) {
    THandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return "";
    // Wide: a folder named outside the code page must still match.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size))
            return Utf8FromWide(path.data(), size);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768)
            return "";
        path.resize(path.size() * 2);
    }
}

std::wstring TabChannelPipeName(unsigned index) {
    DWORD session = 0;
    const std::string sid = CurrentUserSid();
    if (sid.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return L"";
    try {
        return WideFromUtf8(TabChannelName(session, sid, index));
    } catch (const TProtocolError&) {
        return L"";
    }
}

THandle CreateTabChannelInstance(const std::wstring& name, bool first, DWORD instances) {
    const std::string sid = CurrentUserSid();
    if (sid.empty())
        return THandle();
    // Only this user, with no inherited entries: other users and services cannot open it; a
    // process of lower integrity cannot either (the default label forbids writing up).
    const std::wstring sddl = L"D:P(A;;GA;;;" + WideFromUtf8(sid) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return THandle();
    std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, LocalFree);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const DWORD openMode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return THandle(CreateNamedPipeW(
        name.c_str(), openMode,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, instances,
        16384, 16384, 0, &attributes));
}

std::string DescribePeer(DWORD pid) {
    const std::string path = ProcessImagePath(pid);
    return "process " + std::to_string(pid) + " (" + (path.empty() ? "unknown program" : path) +
           ")";
}

}  // namespace vellomar::win32
