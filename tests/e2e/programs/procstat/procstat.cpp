// procstat OUT EXENAME   write the resource figures of the first process whose executable is
//                        EXENAME (case-insensitive) to OUT, as one line of key=value fields:
//   pid       the process id, in hex
//   private   private bytes (PROCESS_MEMORY_COUNTERS_EX.PrivateUsage)
//   working   working set in bytes
//   user gdi  GetGuiResources counts (Wine answers 0: it does not count them)
//   handles   GetProcessHandleCount (Wine answers 0)
//   table     the process's entries in the system's handle table, counted the way Wine can
//   windows   windows of the process, top-level and child, visible or not
//   boxes     visible top-level dialog-class (#32770) windows of the process: message boxes
// Exit code 0 on success, 3 when no such process runs, 1 when it cannot be read, 2 for bad
// arguments. OUT is written whole or not at all.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TWindowCount {
    DWORD Pid = 0;
    unsigned long Windows = 0;
    unsigned long Boxes = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM param) {
    ++reinterpret_cast<TWindowCount*>(param)->Windows;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND wnd, LPARAM param) {
    auto* count = reinterpret_cast<TWindowCount*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid != count->Pid)
        return TRUE;
    ++count->Windows;
    EnumChildWindows(wnd, CountChild, param);
    char cls[64] = {};
    GetClassNameA(wnd, cls, sizeof(cls));
    if (IsWindowVisible(wnd) && std::string(cls) == "#32770")
        ++count->Boxes;
    return TRUE;
}

DWORD FindProcess(const char* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    DWORD pid = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && !pid;
         more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, exeName) == 0)
            pid = entry.th32ProcessID;
    CloseHandle(snapshot);
    return pid;
}

// The system handle table, as NtQuerySystemInformation(SystemHandleInformation) gives it.
struct THandleEntry {
    ULONG OwnerPid;
    BYTE ObjectType;
    BYTE HandleFlags;
    USHORT HandleValue;
    PVOID ObjectPointer;
    ULONG AccessMask;
};
struct THandleTable {
    ULONG Count;
    THandleEntry First;
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using TQuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

long CountTableHandles(DWORD pid) {
    auto query = reinterpret_cast<TQuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<unsigned char> buffer(1 << 16);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(),
                            static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0)
            return -1;
        ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
        const size_t first = offsetof(THandleTable, First);
        if (first + count * sizeof(THandleEntry) > buffer.size())
            return -1;
        long mine = 0;
        for (ULONG i = 0; i < count; ++i) {
            THandleEntry entry;
            std::memcpy(&entry, buffer.data() + first + i * sizeof(THandleEntry), sizeof(entry));
            if (entry.OwnerPid == pid)
                ++mine;
        }
        return mine;
    }
    return -1;
}

bool WriteResult(const char* out, const std::string& text) {
    std::string temp = std::string(out) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    return ok && MoveFileExA(temp.c_str(), out, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    DWORD pid = FindProcess(argv[2]);
    if (!pid)
        return 3;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return 1;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                         sizeof(memory));
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    DWORD user = GetGuiResources(process, GR_USEROBJECTS);
    DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
    CloseHandle(process);

    long table = CountTableHandles(pid);
    TWindowCount count;
    count.Pid = pid;
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));

    char line[512];
    std::snprintf(line, sizeof(line),
                  "pid=%lX private=%llu working=%llu user=%lu gdi=%lu handles=%lu windows=%lu "
                  "boxes=%lu table=%ld\r\n",
                  static_cast<unsigned long>(pid),
                  static_cast<unsigned long long>(memory.PrivateUsage),
                  static_cast<unsigned long long>(memory.WorkingSetSize),
                  static_cast<unsigned long>(user), static_cast<unsigned long>(gdi),
                  static_cast<unsigned long>(handles), count.Windows, count.Boxes, table);
    return WriteResult(argv[1], line) ? 0 : 1;
}
