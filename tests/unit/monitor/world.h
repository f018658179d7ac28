#pragma once
// A whole program on a simulated desktop: in-memory registry, fake clock, real list files in a
// temporary folder. Each tick moves the clock by 100 ms, as the timer would.
#include <memory>
#include <string>
#include <vector>

#include "monitor/program.h"
#include "sim/fake_clock.h"
#include "sim/mem_registry.h"
#include "sim/sim_desktop.h"
#include "test_util.h"

namespace vellomar::test {

struct RecordingTray : TTrayIcon {
    std::vector<int> pictures;
    bool active = false;
    std::string hint;
    void SetPicture(int index) override { pictures.push_back(index); }
    void SetActive(bool a) override { active = a; }
    void SetHint(const std::string& h) override { hint = h; }
    int Picture() const { return pictures.empty() ? -1 : pictures.back(); }
};

struct RecordingMutex : TMarkerMutex {
    std::string name;
    bool open = false;
    void Create(const std::string& n) override {
        name = n;
        open = true;
    }
    void Close() override { open = false; }
};

struct FixedVersion : TVersionReader {
    std::optional<TVersionResource> Read(const std::string&) override {
        return TVersionResource{"1.0.0.1", "Vellomar", {1, 0, 0, 1}};
    }
};

struct CancelDialog : TFormWinDescr {
    TModalResult ShowModal() override { return TModalResult::Cancel; }
};

constexpr uint32_t kExplorerPid = 100;
constexpr uint32_t kOperaPid = 200;

struct World {
    TempDir dir;
    sim::TSimDesktop desktop;
    sim::TMemRegistry registry;
    sim::TFakeClock clock{EncodeDateTime({2026, 12, 15, 9, 0, 0, 0})};
    FixedVersion version;
    RecordingTray tray;
    RecordingMutex mutex;
    CancelDialog dialog;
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
