#pragma once
// A simulated desktop with the three browsers' processes, a process list and a registry.
#include <gtest/gtest.h>

#include <vector>

#include "browser/browsers.h"
#include "browser/process_list.h"
#include "sim/sim_desktop.h"
#include "test_util.h"

namespace vellomar::test {

class BrowserDesktop : public ::testing::Test {
protected:
    static constexpr uint32_t kExplorerPid = 412;
    static constexpr uint32_t kOperaPid = 500;
    static constexpr uint32_t kNetscapePid = 600;
    static constexpr uint32_t kShellPid = 700;

    BrowserDesktop() {
        desktop.AddProcess(kShellPid, "explorer.exe");
        desktop.AddProcess(kExplorerPid, "IEXPLORE.EXE");
        desktop.AddProcess(kOperaPid, "OPERA.EXE");
        desktop.AddProcess(kNetscapePid, "NETSCAPE.EXE");
        processes.Refresh();
    }

    // A chain of windows below parent, the last one of edit's class at the given level (the
    // parent's direct children being level 1); the others of class via. Returns the last.
    HWnd AddChain(HWnd parent, int level, const std::string& via, const std::string& last = "Edit",
                  bool visible = true) {
        HWnd wnd = parent;
        for (int i = 1; i < level; ++i)
            wnd = desktop.AddChild(wnd, via);
        return desktop.AddChild(wnd, last, "", visible);
    }

    // An Internet Explorer frame with its address bar where the real one sits.
    HWnd AddExplorer(TRect rect = {0, 0, 800, 600}, bool addressBarVisible = true,
                     HWnd* edit = nullptr) {
        HWnd frame = desktop.AddTopLevel(kExplorerPid, "IEFrame",
                                         "Home - Microsoft Internet Explorer", rect);
        HWnd worker = desktop.AddChild(frame, "WorkerW", "", addressBarVisible);
        HWnd rebar = desktop.AddChild(worker, "ReBarWindow32");
        HWnd comboEx = desktop.AddChild(rebar, "ComboBoxEx32");
        HWnd combo = desktop.AddChild(comboEx, "ComboBox");
        HWnd e = desktop.AddChild(combo, "Edit", "http://home/");
        if (edit != nullptr)
            *edit = e;
        return frame;
    }

    // An Opera frame holding documents, each with its address bar under a dialog and a combo box.
    HWnd AddOpera(int documentCount, std::vector<HWnd>* documents = nullptr) {
        HWnd frame = desktop.AddTopLevel(kOperaPid, "BLDOPERA", "Opera");
        HWnd client = desktop.AddChild(frame, "MDIClient");
        for (int i = 0; i < documentCount; ++i) {
            HWnd doc = desktop.AddChild(client, "BLD_ObjWin", "Document");
            HWnd dialog = desktop.AddChild(doc, "#32770");
            HWnd combo = desktop.AddChild(dialog, "ComboBox");
            desktop.AddChild(combo, "Edit", "http://opera/");
            if (documents != nullptr)
                documents->push_back(doc);
        }
        return frame;
    }

    std::vector<HWnd> TrackedWnds() const {
        std::vector<HWnd> out;
        for (int32_t i = 0; i < browsers.Count(); ++i)
            out.push_back(browsers.Items(i).Wnd);
        return out;
    }

    TempDir dir;
    ProgramSingletons app{dir};
    sim::TSimDesktop desktop;
    TProcessList processes{desktop};
    TBrowsers browsers{desktop, processes, app.clock};
};

}  // namespace vellomar::test
