#pragma once
// A whole program on a simulated desktop: in-memory registry, fake clock, real list files in a
// temporary folder. Each tick moves the clock by 100 ms, as the timer would.
#include <memory>
#include <string>
#include <vector>

#include "monitor/program.h"
#include "sim/fake_clock.h"
#include "sim/fake_platform.h"
#include "sim/mem_registry.h"
#include "sim/sim_desktop.h"
#include "test_util.h"

namespace vellomar::test {

constexpr uint32_t kExplorerPid = 100;
constexpr uint32_t kOperaPid = 200;

struct World {
    TempDir dir;
    sim::TSimDesktop desktop;
    sim::TMemRegistry registry;
    sim::TFakeClock clock{EncodeDateTime({2026, 12, 15, 9, 0, 0, 0})};
    sim::TFixedVersionReader version;
    sim::TRecordingTray tray;
    sim::TRecordingMutex mutex;
    sim::TCancelDialog dialog;
    std::vector<std::string> errors;
    TPlatform platform{desktop,
                       registry,
                       clock,
                       version,
                       tray,
                       mutex,
                       dialog,
                       dir.File("vellomar.exe"),
                       [this](const std::string& e) { errors.push_back(e); }};
    std::unique_ptr<TProgram> program;

    World();
    ~World();
    void Start();
    void Tick(int count = 1);
    TFormBrantor& Main() { return program->FormBrantor; }

    // An Internet Explorer window with its address bar five levels down.
    HWnd OpenExplorer(const std::string& caption, const std::string& url,
                      TRect rect = {0, 0, 800, 600}, bool addressVisible = true);
    HWnd EditOf(HWnd frame);
    // An Opera frame with one document per title, each with an empty address bar.
    HWnd OpenOpera(const std::vector<std::string>& documents);

    // The log after the start-up lines, without time prefixes and stamps.
    std::vector<std::string> EventLines();
    static std::string Entries(const TWinDescrList& list);  // "title|url|flag;..."
};

}  // namespace vellomar::test
