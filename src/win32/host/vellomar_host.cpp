// vellomar-host.exe: the browser starts it for the Vellomar extension and talks to it over
// stdin and stdout in its native-messaging frames. It relays each message to the running
// vellomar.exe over the program's local pipe, in the same frames, and writes the answers back
// to the browser. It decides nothing: it checks who started it, how long a message is and,
// through the system, that the pipe's server is vellomar.exe beside it; then it passes bytes.
// When the program does not answer a hello, or take a message, within kAnswerMs, it tells the
// extension ("unanswered") and ends, so that the browser starts a fresh relay. What it relays
// passes TTitleGate first: whatever feeds the relay, a tab's titles reach the program at most
// four times a second, and a repeated title not at all.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tabs/relay_queue.h"
#include "tabs/tab_protocol.h"
#include "tabs/title_gate.h"
#include "win32/tab_pipe.h"

namespace vellomar::win32 {
namespace {

// How long the program may take to answer a hello, or to take one message, before the relay
// gives up on it; the browser then starts a new relay when the extension asks again.
constexpr DWORD kAnswerMs = 4000;
// How often one name is tried while other programs answer under it.
constexpr int kTriesPerName = 4;
// Exit codes beside 0 (the browser let us go), 2 (not started for our extension) and 3 (the
// browser's stream broken).
constexpr int kExitUnanswered = 4;
constexpr int kExitSwamped = 5;
// At most this much goes to the program in one write.
constexpr size_t kBatchMessages = 64;
constexpr size_t kBatchBytes = 64 * 1024;

// What the browser's reader thread hands to the main thread: the messages waiting to be
// relayed, within TRelayQueue's bounds.
struct TInput {
    std::mutex Mutex;
    TRelayQueue Messages;
    bool Ended = false;
    int ExitCode = 0;
    THandle Ready{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // Set when the relay is to end without relaying what waits: a write to the program stops.
    THandle Abort{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    // False when too much waits even after older titles gave way.
    bool Push(std::string message) {
        bool within = false;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            within = Messages.Push(std::move(message));
        }
        SetEvent(Ready.Get());
        return within;
    }
    void End(int code, bool dropWaiting = false) {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Ended = true;
            ExitCode = code;
            if (dropWaiting)
                Messages.Clear();
        }
        if (dropWaiting)
            SetEvent(Abort.Get());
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
                if (!input.Push(message)) {
                    std::fprintf(stderr,
                                 "vellomar-host: the browser sent more than vellomar.exe took in "
                                 "(%u messages or 1 MiB waiting); ending\n",
                                 static_cast<unsigned>(TRelayQueue::kMaxMessages));
                    input.End(kExitSwamped, true);
                    return 1;
                }
        }
    } catch (const TProtocolError& e) {
        std::fprintf(stderr, "vellomar-host: %s\n", e.what());
        input.End(3);
        return 1;
    }
    input.End(0);
    return 0;
}

// The main thread's side: the browser's stdout and the connection to the program. Every
// overlapped call on the pipe is pending only when it said so (ERROR_IO_PENDING) or completed
// at once; one that fails at once queued nothing, and the connection counts as lost.
class TRelay {
public:
    TRelay(TInput& input, std::string ownPath) : input_(input), ownPath_(std::move(ownPath)) {}
    int Run();

private:
    // Aborted: the browser's side ends the relay (TInput::Abort) while a write waited.
    enum class TSent { Yes, Lost, Unanswered, Aborted };
    bool WriteToBrowser(const std::string& json);
    bool Connect();
    void Disconnect();
    bool StartRead();
    // Reads what the program sent; false when the connection ended.
    bool Received();
    // Messages written in one write: a burst costs the program one wake-up, not one each.
    TSent SendToProgram(const std::vector<std::string>& messages);
    TSent SendToProgram(const std::string& json) {
        return SendToProgram(std::vector<std::string>{json});
    }
    TSent Relay(const std::vector<std::string>& messages);
    void ProgramLost();
    // what: what it did not answer.
    int Unanswered(const char* what);

    TInput& input_;
    std::string ownPath_;
    THandle pipe_;
    THandle readEvent_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    THandle writeEvent_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED readIo_{};
    bool readPending_ = false;
    std::vector<char> buffer_ = std::vector<char>(16384);
    TFrameReader frames_;
    bool browserGone_ = false;
    // Whether the program answered; the extension hears of each change.
    enum class TReach { Unknown, Yes, No } reach_ = TReach::Unknown;
    // While a hello waits for its answer: by when it must come (GetTickCount64), else 0.
    ULONGLONG answerBy_ = 0;
    TTitleGate gate_;
    // What the gate let through, relayed one at a time in this order; a few at most, or the
    // titles held at the end.
    std::deque<std::string> ready_;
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
                if (StartRead())
                    return true;
                Disconnect();
                return false;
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
    answerBy_ = 0;
    if (!pipe_)
        return;
    if (readPending_) {
        CancelIoEx(pipe_.Get(), &readIo_);
        DWORD n = 0;
        GetOverlappedResult(pipe_.Get(), &readIo_, &n, TRUE);
        readPending_ = false;
    }
    pipe_.Reset();
    ResetEvent(readEvent_.Get());
}

bool TRelay::StartRead() {
    readIo_ = OVERLAPPED{};
    readIo_.hEvent = readEvent_.Get();
    ResetEvent(readEvent_.Get());
    readPending_ = ReadFile(pipe_.Get(), buffer_.data(), static_cast<DWORD>(buffer_.size()),
                            nullptr, &readIo_) ||
                   GetLastError() == ERROR_IO_PENDING;
    return readPending_;
}

bool TRelay::Received() {
    readPending_ = false;
    DWORD n = 0;
    if (!GetOverlappedResult(pipe_.Get(), &readIo_, &n, FALSE))
        return false;
    try {
        frames_.Feed(std::string_view(buffer_.data(), n));
        std::string message;
        while (frames_.Next(message)) {
            answerBy_ = 0;  // it answers
            WriteToBrowser(message);
        }
    } catch (const TProtocolError& e) {
        std::fprintf(stderr, "vellomar-host: the program's stream refused: %s\n", e.what());
        return false;
    }
    return StartRead();
}

TRelay::TSent TRelay::SendToProgram(const std::vector<std::string>& messages) {
    if (!pipe_ && !Connect())
        return TSent::Lost;
    std::string bytes;
    bool hello = false;
    for (const std::string& json : messages) {
        bytes += FrameMessage(json);
        hello = hello || IsHello(json);
    }
    OVERLAPPED io{};
    io.hEvent = writeEvent_.Get();
    ResetEvent(writeEvent_.Get());
    if (!WriteFile(pipe_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &io) &&
        GetLastError() != ERROR_IO_PENDING) {
        Disconnect();  // gone (ERROR_BROKEN_PIPE, ERROR_NO_DATA): nothing was queued
        return TSent::Lost;
    }
    DWORD written = 0;
    HANDLE handles[2] = {writeEvent_.Get(), input_.Abort.Get()};
    const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, kAnswerMs);
    if (waited != WAIT_OBJECT_0) {
        CancelIoEx(pipe_.Get(), &io);
        GetOverlappedResult(pipe_.Get(), &io, &written, TRUE);
        Disconnect();
        return waited == WAIT_OBJECT_0 + 1 ? TSent::Aborted : TSent::Unanswered;
    }
    if (!GetOverlappedResult(pipe_.Get(), &io, &written, FALSE) || written != bytes.size()) {
        Disconnect();
        return TSent::Lost;
    }
    if (answerBy_ == 0 && hello)
        answerBy_ = GetTickCount64() + kAnswerMs;
    return TSent::Yes;
}

void TRelay::ProgramLost() {
    Disconnect();
    if (reach_ != TReach::No)
        WriteToBrowser("{\"type\":\"unreachable\"}");
    reach_ = TReach::No;
}

int TRelay::Unanswered(const char* what) {
    Disconnect();
    // The extension then lets this relay go and the browser starts a new one.
    WriteToBrowser("{\"type\":\"unanswered\"}");
    std::fprintf(stderr, "vellomar-host: vellomar.exe did not answer within %u s (%s); ending\n",
                 static_cast<unsigned>(kAnswerMs / 1000), what);
    return kExitUnanswered;
}

TRelay::TSent TRelay::Relay(const std::vector<std::string>& messages) {
    if (reach_ == TReach::No && !IsHello(messages.front())) {
        // Back again: greet it first, so that its answer tells the extension.
        const TSent greeted = SendToProgram("{\"type\":\"hello\"}");
        if (greeted == TSent::Unanswered || greeted == TSent::Aborted)
            return greeted;
        if (greeted == TSent::Yes)
            reach_ = TReach::Yes;
    }
    const TSent sent = SendToProgram(messages);
    if (sent == TSent::Yes)
        reach_ = TReach::Yes;
    else if (sent == TSent::Lost)
        ProgramLost();
    return sent;
}

int TRelay::Run() {
    std::vector<std::string> passed, waiting;
    for (;;) {
        if (readPending_ && WaitForSingleObject(readEvent_.Get(), 0) == WAIT_OBJECT_0 &&
            !Received())
            ProgramLost();
        if (browserGone_) {
            Disconnect();
            return 0;
        }
        if (answerBy_ != 0 && GetTickCount64() >= answerBy_)
            return Unanswered("a hello");
        // What waits is taken whole into the gate, and what it lets through goes to the program
        // in writes of up to kBatchMessages; the program's answers are read between two.
        bool ended = false;
        int code = 0;
        if (ready_.empty()) {
            waiting.clear();
            {
                std::lock_guard<std::mutex> lock(input_.Mutex);
                while (!input_.Messages.Empty())
                    waiting.push_back(input_.Messages.Pop());
                ended = input_.Ended;
                code = input_.ExitCode;
            }
            const auto nowMs = static_cast<int64_t>(GetTickCount64());
            for (std::string& message : waiting) {
                passed.clear();
                gate_.Offer(std::move(message), nowMs, passed);
                ready_.insert(ready_.end(), passed.begin(), passed.end());
            }
        }
        const auto nowMs = static_cast<int64_t>(GetTickCount64());
        const int64_t dueMs = gate_.NextDueMs();
        if (dueMs >= 0 && dueMs + TTitleGate::kGatherMs <= nowMs) {
            passed.clear();
            gate_.Due(nowMs, passed);
            ready_.insert(ready_.end(), passed.begin(), passed.end());
        }
        if (!ready_.empty()) {
            std::vector<std::string> batch;
            size_t bytes = 0;
            while (!ready_.empty() && batch.size() < kBatchMessages && bytes < kBatchBytes) {
                bytes += ready_.front().size();
                batch.push_back(std::move(ready_.front()));
                ready_.pop_front();
            }
            if (Relay(batch) == TSent::Unanswered)
                return Unanswered("it took no message");
            continue;
        }
        if (ended) {
            // The titles still held go before the relay's bye, unless what waited was dropped.
            passed.clear();
            if (code != kExitSwamped)
                gate_.Flush(passed);
            if (!passed.empty()) {
                ready_.insert(ready_.end(), passed.begin(), passed.end());
                continue;
            }
            if (pipe_)
                SendToProgram("{\"type\":\"bye\"}");
            Disconnect();
            return code;
        }
        DWORD timeout = INFINITE;
        const ULONGLONG now = GetTickCount64();
        if (answerBy_ != 0)
            timeout = answerBy_ > now ? static_cast<DWORD>(answerBy_ - now) : 0;
        const int64_t nextMs = gate_.NextDueMs();
        if (nextMs >= 0) {
            const int64_t wakeMs = nextMs + TTitleGate::kGatherMs;
            const auto untilDue = static_cast<DWORD>(
                wakeMs > static_cast<int64_t>(now) ? wakeMs - static_cast<int64_t>(now) : 0);
            if (untilDue < timeout)
                timeout = untilDue;
        }
        HANDLE handles[2] = {input_.Ready.Get(), readEvent_.Get()};
        if (WaitForMultipleObjects(readPending_ ? 2 : 1, handles, FALSE, timeout) == WAIT_FAILED)
            return 1;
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
    if (!input->Ready || !input->Abort)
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
