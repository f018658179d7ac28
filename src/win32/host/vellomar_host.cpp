// vellomar-host.exe: the browser starts it for the Vellomar extension and talks to it over
// stdin and stdout in its native-messaging frames. It relays each message to the running
// vellomar.exe over the program's local pipe, in the same frames, and writes the answers back
// to the browser. It decides nothing: it checks who started it, how long a message is and,
// through the system, that the pipe's server is vellomar.exe beside it; then it passes bytes.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/tab_protocol.h"
#include "win32/tab_pipe.h"

namespace vellomar::win32 {
namespace {

// How long the program may take to take one message before it counts as not answering.
constexpr DWORD kRelayTimeoutMs = 5000;
// How often one name is tried while other programs answer under it.
constexpr int kTriesPerName = 4;

// What the browser's reader thread hands to the main thread.
struct TInput {
    std::mutex Mutex;
    std::deque<std::string> Messages;
    bool Ended = false;
    int ExitCode = 0;
    THandle Ready{CreateEventW(nullptr, FALSE, FALSE, nullptr)};

    void Push(std::string message) {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Messages.push_back(std::move(message));
        }
        SetEvent(Ready.Get());
    }
    void End(int code) {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Ended = true;
            ExitCode = code;
        }
        SetEvent(Ready.Get());
    }
};

// Reads the browser's frames; each whole message goes to the main thread.
DWORD WINAPI ReadBrowser(void* parameter) {
    TInput& input = *static_cast<TInput*>(parameter);
    TFrameReader reader;
    std::string message;
    std::vector<char> buffer(16384);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    try {
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) ||
                read == 0)
                break;
            reader.Feed(std::string_view(buffer.data(), read));
            while (reader.Next(message))
                input.Push(message);
        }
    } catch (const TProtocolError& e) {
        std::fprintf(stderr, "vellomar-host: %s\n", e.what());
        input.End(3);
        return 1;
    }
    input.End(0);
    return 0;
}

// The main thread's side: the browser's stdout and the connection to the program.
class TRelay {
public:
    TRelay(TInput& input, std::string ownPath) : input_(input), ownPath_(std::move(ownPath)) {}
    int Run();

private:
    bool WriteToBrowser(const std::string& json);
    bool Connect();
    void Disconnect();
    void StartRead();
    // Reads what the program sent; false when the connection ended.
    bool Received();
    bool SendToProgram(const std::string& json);
    void Relay(const std::string& json);
    void ProgramLost();

    TInput& input_;
    std::string ownPath_;
    THandle pipe_;
    THandle readEvent_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    THandle writeEvent_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED readIo_{};
    std::vector<char> buffer_ = std::vector<char>(16384);
    TFrameReader frames_;
    bool browserGone_ = false;
    // Whether the program answered; the extension hears of each change.
    enum class TReach { Unknown, Yes, No } reach_ = TReach::Unknown;
};

bool TRelay::WriteToBrowser(const std::string& json) {
    const std::string bytes = FrameMessage(json);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0) {
            browserGone_ = true;
            return false;
        }
        done += written;
    }
    return true;
}

bool TRelay::Connect() {
    // Programs that answered under a name but are not ours stay connected until this ends, so
    // that the next try under the name finds another server, if there is one.
    std::vector<THandle> refused;
    for (unsigned index = 0; index < kTabChannelNames; ++index) {
        const std::wstring name = TabChannelPipeName(index);
        if (name.empty())
            return false;
        for (int attempt = 0; attempt < kTriesPerName; ++attempt) {
            // SECURITY_IDENTIFICATION: the server cannot act as us with this connection.
            THandle pipe(CreateFileW(
                name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
            if (!pipe)
                break;  // no server under this name, or all its ends busy: the next name
            ULONG pid = 0;
            const std::string path =
                GetNamedPipeServerProcessId(pipe.Get(), &pid) ? ProcessImagePath(pid) : "";
            if (ServerAllowed(path, ownPath_)) {
                pipe_ = std::move(pipe);
                frames_ = TFrameReader();
                StartRead();
                return true;
            }
            // Not one byte goes to it.
            std::fprintf(stderr, "vellomar-host: refused a server that is not vellomar.exe: %s\n",
                         DescribePeer(pid).c_str());
            refused.push_back(std::move(pipe));
        }
    }
    return false;
}

void TRelay::Disconnect() {
    if (!pipe_)
        return;
    CancelIo(pipe_.Get());
    DWORD n = 0;
    GetOverlappedResult(pipe_.Get(), &readIo_, &n, TRUE);
    pipe_.Reset();
    ResetEvent(readEvent_.Get());
}

void TRelay::StartRead() {
    readIo_ = OVERLAPPED{};
    readIo_.hEvent = readEvent_.Get();
    ResetEvent(readEvent_.Get());
    // Done at once or later, the event tells; a failure shows in Received.
    if (!ReadFile(pipe_.Get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
                  &readIo_) &&
        GetLastError() != ERROR_IO_PENDING)
        SetEvent(readEvent_.Get());
}

bool TRelay::Received() {
    DWORD n = 0;
    if (!GetOverlappedResult(pipe_.Get(), &readIo_, &n, FALSE))
        return false;
    try {
        frames_.Feed(std::string_view(buffer_.data(), n));
        std::string message;
        while (frames_.Next(message))
            WriteToBrowser(message);
    } catch (const TProtocolError& e) {
        std::fprintf(stderr, "vellomar-host: the program's stream refused: %s\n", e.what());
        return false;
    }
    StartRead();
    return true;
}

bool TRelay::SendToProgram(const std::string& json) {
    if (!pipe_ && !Connect())
        return false;
    const std::string bytes = FrameMessage(json);
    OVERLAPPED io{};
    io.hEvent = writeEvent_.Get();
    ResetEvent(writeEvent_.Get());
    DWORD written = 0;
    bool ok =
        WriteFile(pipe_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &io) ||
        GetLastError() == ERROR_IO_PENDING;
    if (ok && WaitForSingleObject(writeEvent_.Get(), kRelayTimeoutMs) != WAIT_OBJECT_0) {
        CancelIo(pipe_.Get());
        ok = false;
    }
    ok = GetOverlappedResult(pipe_.Get(), &io, &written, TRUE) && ok && written == bytes.size();
    if (!ok)
        Disconnect();
    return ok;
}

void TRelay::ProgramLost() {
    Disconnect();
    if (reach_ != TReach::No)
        WriteToBrowser("{\"type\":\"unreachable\"}");
    reach_ = TReach::No;
}

void TRelay::Relay(const std::string& json) {
    if (reach_ == TReach::No && !IsHello(json)) {
        // Back again: greet it first, so that its answer tells the extension.
        if (SendToProgram("{\"type\":\"hello\"}"))
            reach_ = TReach::Yes;
    }
    if (SendToProgram(json)) {
        reach_ = TReach::Yes;
        return;
    }
    ProgramLost();
}

int TRelay::Run() {
    for (;;) {
        HANDLE handles[2] = {input_.Ready.Get(), readEvent_.Get()};
        const DWORD result = WaitForMultipleObjects(pipe_ ? 2 : 1, handles, FALSE, INFINITE);
        if (result == WAIT_OBJECT_0 + 1) {
            if (!Received())
                ProgramLost();
        } else if (result == WAIT_OBJECT_0) {
            std::deque<std::string> messages;
            bool ended = false;
            int code = 0;
            {
                std::lock_guard<std::mutex> lock(input_.Mutex);
                messages.swap(input_.Messages);
                ended = input_.Ended;
                code = input_.ExitCode;
            }
            for (const std::string& message : messages)
                Relay(message);
            if (ended) {
                if (pipe_)
                    SendToProgram("{\"type\":\"bye\"}");
                Disconnect();
                return code;
            }
        } else {
            return 1;
        }
        if (browserGone_) {
            Disconnect();
            return 0;
        }
    }
}

int Run(const std::vector<std::string>& arguments) {
    if (!CallerAllowed(arguments)) {
        std::fprintf(stderr, "vellomar-host: refused: not started for the Vellomar extension\n");
        return 2;
    }
    // The reader thread may still wait on stdin when the relay is done, until the process
    // ends: what it uses is never freed.
    auto* input = new TInput;
    if (!input->Ready)
        return 1;
    TRelay relay(*input, ProcessImagePath(GetCurrentProcessId()));
    THandle reader(CreateThread(nullptr, 0, ReadBrowser, input, 0, nullptr));
    if (!reader)
        return 1;
    const int code = relay.Run();
    // A reader that saw the browser's input end is ending itself: it is let finish, since a
    // thread that the process's end stops inside its own end holds the loader's lock, and the
    // process would then never finish ending. One still waiting on stdin is stopped there.
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(input->Mutex);
        ended = input->Ended;
    }
    if (ended)
        WaitForSingleObject(reader.Get(), INFINITE);
    return code;
}

}  // namespace
}  // namespace vellomar::win32

int main(int argc, char** argv) {
    // The process ends without waiting for the reader thread.
    const int code = vellomar::win32::Run(std::vector<std::string>(argv + 1, argv + argc));
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(code));
}
