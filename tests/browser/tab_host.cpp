// The native-messaging host of the browser tests on Linux: the portable program on an empty
// simulated desktop, its lists and log in the folder VELLOMAR_LISTS_DIR names, talking to
// the extension over stdin and stdout exactly as vellomar-host.exe relays for the Windows
// program.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "monitor/program.h"
#include "tabs/tab_protocol.h"
#include "sim/fake_platform.h"
#include "sim/mem_registry.h"
#include "sim/posix_file_system.h"
#include "sim/sim_desktop.h"

namespace vellomar {
namespace {

class TSystemClock : public TClock {
public:
    TDateTime Now() const override {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec, static_cast<int>(ms)});
    }
};

void WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw TProtocolError("the browser stopped reading");
        done += static_cast<size_t>(n);
    }
}

void Send(const std::string& json) {
    WriteAll(FrameMessage(json));
}

int Run(const std::vector<std::string>& arguments) {
    if (!CallerAllowed(arguments)) {
        std::fprintf(stderr, "vellomar-tabhost: refused: not started for the Vellomar extension\n");
        return 2;
    }
    const char* dir = std::getenv("VELLOMAR_LISTS_DIR");
    if (dir == nullptr || *dir == '\0') {
        std::fprintf(stderr, "vellomar-tabhost: VELLOMAR_LISTS_DIR is not set\n");
        return 2;
    }
    sim::TSimDesktop desktop;
    sim::TMemRegistry registry;
    registry.CreateKey(TRegRoot::LocalMachine, "SOFTWARE\\Quarnel\\Vellomar");
    TSystemClock clock;
    sim::TFixedVersionReader version;
    sim::TRecordingTray tray;
    sim::TRecordingMutex mutex;
    sim::TCancelDialog dialog;
    sim::TPosixFileSystem files;
    FileSystem = &files;
    TPlatform platform{desktop,
                       registry,
                       clock,
                       version,
                       tray,
                       mutex,
                       dialog,
                       std::string(dir) + "/vellomar.exe",
                       [](const std::string& e) { std::fprintf(stderr, "%s\n", e.c_str()); }};
    auto program = std::make_unique<TProgram>(platform);
    program->Tabs.OnCommand = [](const TTabCommand& c) { Send(CommandJson(c)); };

    TFrameReader reader;
    std::string message;
    char buffer[16384];
    auto nextTick = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextTick) {
            program->Tick();
            nextTick = now + std::chrono::milliseconds(100);
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now).count();
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(std::max<int64_t>(wait, 0)));
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the browser closed the connection
        reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        while (reader.Next(message)) {
            program->RunEvent([&] {
                try {
                    if (DispatchTabEvent(program->Tabs, ParseTabEvent(message)))
                        Send(ReadyJson());
                } catch (const TProtocolError& e) {
                    std::fprintf(stderr, "vellomar-tabhost: message refused: %s\n", e.what());
                }
            });
        }
    }
    program.reset();  // saves the lists that changed
    FileSystem = nullptr;
    return 0;
}

}  // namespace
}  // namespace vellomar

int main(int argc, char** argv) {
    try {
        return vellomar::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellomar-tabhost: %s\n", e.what());
        return 1;
    }
}
