#include "win32/tab_channel.h"

#include <memory>

#include "support/log_file.h"
#include "tabs/tab_protocol.h"
#include "win32/wide_text.h"

namespace vellomar::win32 {

namespace {

// An end that cannot be made is tried again this often.
constexpr ULONGLONG kRetryMs = 1000;
// Notes beyond this many waiting for the window are counted, not kept.
constexpr size_t kMaxNews = 1024;
static_assert(TTabChannel::kSilentMs == 5000, "the log's note names 5 s");

// The notes that other programs can have written again and again, by connecting and dropping:
// a few of each are written, then their counts (TNoteLimit).
enum TRepeatedNote { rnRefused, rnSilent, rnSwamped, rnNoReplies, rnStream, rnKinds };
constexpr const char* kRepeatedNoteCounts[rnKinds] = {
    " more clients that are not the relay were refused",
    " more relays that said nothing for 5 s were let go",
    " more relays that sent more than the program took in were let go",
    " more relays that read no replies were let go",
    " more relays' streams were refused",
};

}  // namespace

// One server end of the pipe and the client it serves. The rule for every overlapped call:
// it is pending only when it said ERROR_IO_PENDING or completed at once (then its event is
// set); a call that fails at once queued nothing, and its client is let go on the spot.
struct TTabChannel::TEnd {
    THandle Pipe;
    // A connect and a read are never both pending: they share ReadIo and its event.
    THandle ReadEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    THandle WriteEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED ReadIo{};
    OVERLAPPED WriteIo{};
    bool ConnectPending = false;
    bool ReadPending = false;
    bool WritePending = false;
    // A client came before the connect was asked for: nothing pending, ReadEvent set.
    bool Arrived = false;
    // Closed: no pipe, made anew at RetryAt; Listening: waits for a client; Serving: a
    // verified client, relay Relay.
    enum { Closed, Listening, Serving } State = Closed;
    ULONGLONG RetryAt = 0;
    bool Lost = false;  // the log was told that this end is closed
    uint32_t Relay = 0;
    bool Spoke = false;         // a message of it went to the window
    ULONGLONG SilentUntil = 0;  // while it has said nothing
    TFrameReader Frames;
    std::vector<char> Buffer = std::vector<char>(16384);
    TRelayQueue Replies;
    std::string Writing;  // the framed reply being written, what is left of it
};

// The worker thread's state and steps; only that thread uses it.
class TTabChannel::TWorker {
public:
    explicit TWorker(TTabChannel& channel) : channel_(channel) {}
    // However the work ended, no end's buffer is freed while the system may still write into it.
    ~TWorker() {
        for (auto& end : ends_)
            Settle(*end);
    }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;
    void Run();

private:
    void Open();
    // The end waits for its next client; made anew when it cannot.
    void Listen(TEnd& end);
    bool StartConnect(TEnd& end, DWORD& error);
    // Cancels what is pending and waits for that alone: nothing writes into the end after this.
    static void Settle(TEnd& end);
    // Its client is let go and the end listens again.
    void Recycle(TEnd& end);
    void Accept(TEnd& end);
    void StartRead(TEnd& end);
    void Received(TEnd& end);
    void StartWrite(TEnd& end);
    void Written(TEnd& end);
    void DeliverReplies();
    void CheckTimes();
    DWORD NextTimeout() const;
    void Note(std::string text) { channel_.Push({TIncoming::Note, 0, std::move(text)}); }
    // A note of a kind that may come again and again: text() is asked for only when it is
    // written.
    template <typename Text>
    void Note(TRepeatedNote kind, const Text& text) {
        if (notes_.Admit(kind, static_cast<int64_t>(GetTickCount64())))
            Note(text());
    }

    TTabChannel& channel_;
    TNoteLimit notes_;
    std::wstring name_;
    std::vector<std::unique_ptr<TEnd>> ends_;
    uint32_t lastRelay_ = 0;
};

TTabChannel::TTabChannel(HWND wake, UINT wakeMessage, std::string programPath)
    : wake_(wake),
      wakeMessage_(wakeMessage),
      programPath_(std::move(programPath)),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      outgoingReady_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!stop_ || !outgoingReady_)
        throw std::runtime_error("Cannot create the tab channel's events");
    thread_ = THandle(CreateThread(nullptr, 0, WorkerMain, this, 0, nullptr));
    if (!thread_)
        throw std::runtime_error("Cannot start the tab channel");
}

TTabChannel::~TTabChannel() {
    SetEvent(stop_.Get());
    WaitForSingleObject(thread_.Get(), INFINITE);
}

std::vector<TTabChannel::TIncoming> TTabChannel::Take() {
    std::vector<TIncoming> out;
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = false;
    for (auto& [relay, queue] : waiting_)
        while (!queue.Empty())
            out.push_back({TIncoming::Message, relay, queue.Pop()});
    waiting_.clear();
    for (TIncoming& news : news_)
        out.push_back(std::move(news));
    news_.clear();
    if (notesLeftOut_ > 0) {
        out.push_back({TIncoming::Note, 0,
                       "Tab channel: " + std::to_string(notesLeftOut_) +
                           " more notes were left out while the window was busy"});
        notesLeftOut_ = 0;
    }
    return out;
}

void TTabChannel::Send(uint32_t relay, const std::string& json) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outgoing_.emplace_back(relay, json);
    }
    SetEvent(outgoingReady_.Get());
}

bool TTabChannel::PushMessage(uint32_t relay, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = waiting_.begin();
    while (it != waiting_.end() && it->first != relay)
        ++it;
    if (it == waiting_.end())
        it = waiting_.emplace(waiting_.end(), relay, TRelayQueue());
    const bool within = it->second.Push(std::move(text));
    WakeLocked();
    return within;
}

void TTabChannel::Push(TIncoming incoming) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A Gone is always kept (the relay's tabs wait for it); there is one per relay that spoke.
    if (incoming.Kind == TIncoming::Note && news_.size() >= kMaxNews)
        ++notesLeftOut_;
    else
        news_.push_back(std::move(incoming));
    WakeLocked();
}

void TTabChannel::WakeLocked() {
    // Only a wake-up: what arrived stays in the queue, whoever posts this message.
    if (!woken_)
        woken_ = PostMessageW(wake_, wakeMessage_, 0, 0) != FALSE;
}

DWORD WINAPI TTabChannel::WorkerMain(void* self) {
    auto* channel = static_cast<TTabChannel*>(self);
    try {
        TWorker(*channel).Run();
    } catch (const std::exception& e) {
        channel->Push({TIncoming::Note, 0, std::string("The tab channel stopped: ") + e.what()});
    }
    return 0;
}

void TTabChannel::TWorker::Open() {
    // The first name no other process holds.
    for (unsigned index = 0; index < kTabChannelNames && name_.empty(); ++index) {
        const std::wstring candidate = TabChannelPipeName(index);
        if (candidate.empty())
            throw std::runtime_error("the system does not tell this user's name for it");
        THandle pipe = CreateTabChannelInstance(candidate, true, kMaxRelays);
        if (pipe) {
            name_ = candidate;
            ends_.push_back(std::make_unique<TEnd>());
            ends_.back()->Pipe = std::move(pipe);
        } else {
            Note("Tab channel: " + Utf8FromWide(candidate) + " is held by another program (error " +
                 std::to_string(GetLastError()) + "); the next name is tried");
        }
    }
    if (name_.empty())
        throw std::runtime_error("every name of it is held by another program");
    // The other ends are made by Listen, and made again whenever one is lost.
    while (ends_.size() < kMaxRelays)
        ends_.push_back(std::make_unique<TEnd>());
    for (auto& end : ends_) {
        if (!end->ReadEvent || !end->WriteEvent)
            throw std::runtime_error("cannot create its events");
        Listen(*end);
    }
}

bool TTabChannel::TWorker::StartConnect(TEnd& end, DWORD& error) {
    end.ReadIo = OVERLAPPED{};
    end.ReadIo.hEvent = end.ReadEvent.Get();
    ResetEvent(end.ReadEvent.Get());
    if (ConnectNamedPipe(end.Pipe.Get(), &end.ReadIo)) {
        end.ConnectPending = true;  // done at once: the event is set
        return true;
    }
    error = GetLastError();
    if (error == ERROR_IO_PENDING) {
        end.ConnectPending = true;
        return true;
    }
    if (error == ERROR_PIPE_CONNECTED) {
        end.Arrived = true;
        SetEvent(end.ReadEvent.Get());
        return true;
    }
    return false;  // ERROR_NO_DATA: a client came and went before the call; nothing queued
}

void TTabChannel::TWorker::Listen(TEnd& end) {
    end.Relay = 0;
    end.Spoke = false;
    end.SilentUntil = 0;
    end.Arrived = false;
    end.Frames = TFrameReader();
    end.Replies.Clear();
    end.Writing.clear();
    end.State = TEnd::Listening;
    DWORD error = 0;
    // Once as it is, once disconnected; then made anew, twice at most before the timer.
    for (int round = 0; round < 2; ++round) {
        if (!end.Pipe) {
            end.Pipe = CreateTabChannelInstance(name_, false, kMaxRelays);
            if (!end.Pipe) {
                error = GetLastError();
                break;
            }
        }
        if (StartConnect(end, error))
            break;
        DisconnectNamedPipe(end.Pipe.Get());
        if (StartConnect(end, error))
            break;
        end.Pipe.Reset();
    }
    if (end.ConnectPending || end.Arrived) {
        if (end.Lost)
            Note("Tab channel: an end that was lost listens again");
        end.Lost = false;
        return;
    }
    end.Pipe.Reset();
    end.State = TEnd::Closed;
    end.RetryAt = GetTickCount64() + kRetryMs;
    if (!end.Lost)
        Note("Tab channel: an end of the pipe cannot wait for a client (error " +
             std::to_string(error) + "); it is made anew every second until it can");
    end.Lost = true;
}

void TTabChannel::TWorker::Settle(TEnd& end) {
    const bool reading = end.ConnectPending || end.ReadPending;
    if (reading)
        CancelIoEx(end.Pipe.Get(), &end.ReadIo);
    if (end.WritePending)
        CancelIoEx(end.Pipe.Get(), &end.WriteIo);
    DWORD n = 0;
    if (reading)
        GetOverlappedResult(end.Pipe.Get(), &end.ReadIo, &n, TRUE);
    if (end.WritePending)
        GetOverlappedResult(end.Pipe.Get(), &end.WriteIo, &n, TRUE);
    end.ConnectPending = end.ReadPending = end.WritePending = false;
}

void TTabChannel::TWorker::Recycle(TEnd& end) {
    Settle(end);
    if (end.State == TEnd::Serving && end.Spoke)
        channel_.Push({TIncoming::Gone, end.Relay, {}});
    if (end.Pipe)
        DisconnectNamedPipe(end.Pipe.Get());
    Listen(end);
}

void TTabChannel::TWorker::Accept(TEnd& end) {
    if (end.ConnectPending) {
        end.ConnectPending = false;
        DWORD n = 0;
        if (!GetOverlappedResult(end.Pipe.Get(), &end.ReadIo, &n, FALSE) &&
            GetLastError() != ERROR_PIPE_CONNECTED) {
            Recycle(end);
            return;
        }
    }
    end.Arrived = false;
    // The system says which process opened the pipe; only the relay beside us is heard.
    ULONG pid = 0;
    const std::string path =
        GetNamedPipeClientProcessId(end.Pipe.Get(), &pid) ? ProcessImagePath(pid) : "";
    if (!SenderAllowed(path, channel_.programPath_)) {
        // One that came and went before it could be seen leaves nothing to tell.
        const bool gone =
            path.empty() && !PeekNamedPipe(end.Pipe.Get(), nullptr, 0, nullptr, nullptr, nullptr);
        if (!gone)
            Note(rnRefused, [&] {
                return "Tab channel: refused a client that is not the relay: " + DescribePeer(pid);
            });
        Recycle(end);
        return;
    }
    if (++lastRelay_ == 0)
        ++lastRelay_;
    end.Relay = lastRelay_;
    end.State = TEnd::Serving;
    end.SilentUntil = GetTickCount64() + kSilentMs;
    StartRead(end);
}

void TTabChannel::TWorker::StartRead(TEnd& end) {
    end.ReadIo = OVERLAPPED{};
    end.ReadIo.hEvent = end.ReadEvent.Get();
    ResetEvent(end.ReadEvent.Get());
    if (ReadFile(end.Pipe.Get(), end.Buffer.data(), static_cast<DWORD>(end.Buffer.size()), nullptr,
                 &end.ReadIo) ||
        GetLastError() == ERROR_IO_PENDING) {
        end.ReadPending = true;
        return;
    }
    Recycle(end);  // the relay went (ERROR_BROKEN_PIPE): nothing was queued
}

void TTabChannel::TWorker::Received(TEnd& end) {
    end.ReadPending = false;
    DWORD n = 0;
    if (!GetOverlappedResult(end.Pipe.Get(), &end.ReadIo, &n, FALSE)) {
        Recycle(end);  // the relay went away
        return;
    }
    try {
        end.Frames.Feed(std::string_view(end.Buffer.data(), n));
        std::string message;
        while (end.Frames.Next(message)) {
            end.Spoke = true;
            end.SilentUntil = 0;
            if (!channel_.PushMessage(end.Relay, std::move(message))) {
                Note(rnSwamped, [] {
                    return "Tab channel: a relay that sent more than the program took in was let "
                           "go";
                });
                Recycle(end);
                return;
            }
        }
    } catch (const TProtocolError& e) {
        Note(rnStream,
             [&] { return std::string("Tab channel: a relay's stream refused: ") + e.what(); });
        Recycle(end);
        return;
    }
    StartRead(end);
}

void TTabChannel::TWorker::StartWrite(TEnd& end) {
    if (end.WritePending || end.State != TEnd::Serving)
        return;
    if (end.Writing.empty()) {
        if (end.Replies.Empty())
            return;
        end.Writing = FrameMessage(end.Replies.Pop());
    }
    end.WriteIo = OVERLAPPED{};
    end.WriteIo.hEvent = end.WriteEvent.Get();
    ResetEvent(end.WriteEvent.Get());
    if (WriteFile(end.Pipe.Get(), end.Writing.data(), static_cast<DWORD>(end.Writing.size()),
                  nullptr, &end.WriteIo) ||
        GetLastError() == ERROR_IO_PENDING) {
        end.WritePending = true;
        return;
    }
    Recycle(end);
}

void TTabChannel::TWorker::Written(TEnd& end) {
    end.WritePending = false;
    DWORD n = 0;
    if (!GetOverlappedResult(end.Pipe.Get(), &end.WriteIo, &n, FALSE)) {
        Recycle(end);
        return;
    }
    end.Writing.erase(0, n);
    StartWrite(end);
}

void TTabChannel::TWorker::DeliverReplies() {
    std::deque<std::pair<uint32_t, std::string>> outgoing;
    {
        std::lock_guard<std::mutex> lock(channel_.mutex_);
        outgoing.swap(channel_.outgoing_);
    }
    for (auto& [relay, json] : outgoing)
        for (auto& end : ends_)
            if (end->State == TEnd::Serving && end->Relay == relay) {
                if (!end->Replies.Push(std::move(json))) {
                    Note(rnNoReplies,
                         [] { return "Tab channel: a relay that reads no replies was let go"; });
                    Recycle(*end);
                } else {
                    StartWrite(*end);
                }
                break;
            }
}

DWORD TTabChannel::TWorker::NextTimeout() const {
    ULONGLONG next = ~0ull;
    for (const auto& end : ends_) {
        if (end->State == TEnd::Serving && end->SilentUntil != 0 && end->SilentUntil < next)
            next = end->SilentUntil;
        if (end->State == TEnd::Closed && end->RetryAt < next)
            next = end->RetryAt;
    }
    const int64_t counts = notes_.NextDueMs();
    if (counts >= 0 && static_cast<ULONGLONG>(counts) < next)
        next = static_cast<ULONGLONG>(counts);
    if (next == ~0ull)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return next <= now ? 0 : static_cast<DWORD>(next - now);
}

void TTabChannel::TWorker::CheckTimes() {
    const ULONGLONG now = GetTickCount64();
    for (const TNoteLimit::TCount& count : notes_.Due(static_cast<int64_t>(now)))
        Note("Tab channel: " + std::to_string(count.Count) + kRepeatedNoteCounts[count.Kind] +
             " (told every " + std::to_string(kLogNoteCountMs / 1000) + " s)");
    for (auto& end : ends_) {
        if (end->State == TEnd::Serving && end->SilentUntil != 0 && now >= end->SilentUntil) {
            Note(rnSilent,
                 [] { return "Tab channel: a relay that said nothing for 5 s was let go"; });
            Recycle(*end);
        } else if (end->State == TEnd::Closed && now >= end->RetryAt) {
            Listen(*end);
        }
    }
}

void TTabChannel::TWorker::Run() {
    Open();
    // Each wait says which event it saw, and that one is served: no other end is asked whether
    // its event is set. The ends are listed from the one after the last served, in turn, so that
    // a busy one holds up none of the others.
    size_t first = 0;
    std::vector<HANDLE> handles;
    struct TOwner {
        size_t End;
        bool Write;
    };
    std::vector<TOwner> owners;
    for (;;) {
        handles.assign({channel_.stop_.Get(), channel_.outgoingReady_.Get()});
        owners.clear();
        for (size_t n = 0; n < ends_.size(); ++n) {
            const size_t index = (first + n) % ends_.size();
            const TEnd& end = *ends_[index];
            if (end.ConnectPending || end.Arrived || end.ReadPending) {
                handles.push_back(end.ReadEvent.Get());
                owners.push_back({index, false});
            }
            if (end.WritePending) {
                handles.push_back(end.WriteEvent.Get());
                owners.push_back({index, true});
            }
        }
        const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                    handles.data(), FALSE, NextTimeout());
        if (result == WAIT_OBJECT_0)
            break;
        if (result == WAIT_FAILED)
            throw std::runtime_error("its wait failed (error " + std::to_string(GetLastError()) +
                                     ")");
        if (result == WAIT_OBJECT_0 + 1) {
            DeliverReplies();
        } else if (result >= WAIT_OBJECT_0 + 2 && result < WAIT_OBJECT_0 + handles.size()) {
            const TOwner owner = owners[result - WAIT_OBJECT_0 - 2];
            TEnd& e = *ends_[owner.End];
            if (owner.Write) {
                Written(e);
            } else if (e.State == TEnd::Listening) {
                Accept(e);
            } else {
                Received(e);
            }
            first = (owner.End + 1) % ends_.size();
        }
        CheckTimes();
    }
}

}  // namespace vellomar::win32
