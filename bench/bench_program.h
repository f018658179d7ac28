#pragma once
// A program on the simulated desktop for the benchmarks: an in-memory registry with the settings
// key, a fake clock, and real list files in a temporary folder that goes with it.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "monitor/program.h"
#include "sim/fake_clock.h"
#include "sim/fake_platform.h"
#include "sim/mem_registry.h"
#include "sim/sim_desktop.h"

namespace vellomar {

struct TBenchProgram {
    // A folder of this run's own: two runs at once (two clones on one machine) never share one.
    explicit TBenchProgram(const std::string& folder)
        : dir(std::filesystem::temp_directory_path() /
              (folder + "-" + std::to_string(std::random_device()()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        registry.CreateKey(TRegRoot::LocalMachine, "SOFTWARE\\Quarnel\\Vellomar");
    }
    ~TBenchProgram() {
        program.reset();
        std::filesystem::remove_all(dir);
    }
    TBenchProgram(const TBenchProgram&) = delete;
    TBenchProgram& operator=(const TBenchProgram&) = delete;

    // Once the desktop holds what the program should find at its start.
    void Start() { program = std::make_unique<TProgram>(platform); }

    std::filesystem::path dir;
    sim::TSimDesktop desktop;
    sim::TMemRegistry registry;
    sim::TFakeClock clock;
    sim::TFixedVersionReader version;
    sim::TRecordingTray tray;
    sim::TRecordingMutex mutex;
    sim::TCancelDialog dialog;
    TPlatform platform{desktop, registry, clock,  version,
                       tray,    mutex,    dialog, (dir / "vellomar.exe").string(),
                       nullptr};
    std::unique_ptr<TProgram> program;
};

}  // namespace vellomar
