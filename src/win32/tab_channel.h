#pragma once
// The program's end of the channel to vellomar-host.exe. A worker thread serves the pipe:
// it accepts a client only when the system names vellomar-host.exe beside the program as its
// process, collects each client's messages and writes the replies. It touches no state of the
// user interface: what arrives waits in a queue, and a posted message wakes the window, whose
// thread takes it with Take. A forged wake-up finds nothing or what was really there.
// Every end of the pipe comes back to listening whatever happens to its client, a client that
// says nothing for kSilentMs is let go, and each relay's messages wait in queues of bounded
// size both ways (TRelayQueue): a relay that stays over that is let go.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tabs/relay_queue.h"
#include "win32/tab_pipe.h"

namespace vellomar::win32 {

class TTabChannel {
public:
    struct TIncoming {
        enum TKind {
            Message,  // Text is a message of relay Relay
            Gone,     // relay Relay's connection ended
            Note      // Text is for the log: a refused client, a name taken, a broken stream
        } Kind = Note;
        uint32_t Relay = 0;
        std::string Text;
    };

    // wake gets message wakeMessage whenever something waits; programPath is our own file.
    TTabChannel(HWND wake, UINT wakeMessage, std::string programPath);
    ~TTabChannel();
    TTabChannel(const TTabChannel&) = delete;
    TTabChannel& operator=(const TTabChannel&) = delete;

    // A client that has sent no whole message this long after it came is let go, so that
    // silent clients cannot hold every end.
    static constexpr DWORD kSilentMs = 5000;

    // What arrived since the last call, each relay's messages before the other news (a relay's
    // Gone comes after its messages); the window's thread only.
    std::vector<TIncoming> Take();
    // Queues a reply to relay; dropped when its connection has ended.
    void Send(uint32_t relay, const std::string& json);

private:
    struct TEnd;
    class TWorker;
    static DWORD WINAPI WorkerMain(void* self);
    // From the worker: a relay's message, false when that relay is over its limit; a Note or a
    // Gone.
    bool PushMessage(uint32_t relay, std::string text);
    void Push(TIncoming incoming);
    // Posts the wake-up unless one is on its way; with mutex_ held.
    void WakeLocked();

    HWND wake_;
    UINT wakeMessage_;
    std::string programPath_;
    THandle stop_;
    THandle outgoingReady_;
    THandle thread_;
    std::mutex mutex_;
    // Each relay's messages for the window; a few relays at most.
    std::vector<std::pair<uint32_t, TRelayQueue>> waiting_;
    std::vector<TIncoming> news_;  // Notes and Gones
    size_t notesLeftOut_ = 0;
    bool woken_ = false;
    std::deque<std::pair<uint32_t, std::string>> outgoing_;  // replies, JSON
};

}  // namespace vellomar::win32
