#include "world.h"

#include <sstream>

#include "support/paths.h"

namespace vellomar::test {

World::World() {
    registry.CreateKey(TRegRoot::LocalMachine, "SOFTWARE\\Quarnel\\Vellomar");
    registry.CreateKey(TRegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    desktop.AddProcess(kExplorerPid, "IEXPLORE.EXE");
    desktop.AddProcess(kOperaPid, "C:\\Program Files\\Opera\\OPERA.EXE");
    desktop.SetScreenWidth(1024);
}

World::~World() {
    program.reset();
    AppVersion = {};
    ProgramPath.clear();
    DataFolder.clear();
}

void World::Start() {
    program = std::make_unique<TProgram>(platform);
}

void World::Tick(int count) {
    for (int i = 0; i < count; ++i) {
        clock.AdvanceSeconds(0.1);
        program->Tick();
    }
}

HWnd World::OpenExplorer(const std::string& caption, const std::string& url, TRect rect,
                         bool addressVisible) {
    HWnd frame = desktop.AddTopLevel(kExplorerPid, "IEFrame", caption, rect);
    HWnd w = desktop.AddChild(frame, "WorkerW");
    w = desktop.AddChild(w, "ReBarWindow32", "", addressVisible);
    w = desktop.AddChild(w, "ComboBoxEx32", "", addressVisible);
    w = desktop.AddChild(w, "ComboBox", "", addressVisible);
    desktop.AddChild(w, "Edit", url, addressVisible);
    return frame;
}

HWnd World::EditOf(HWnd frame) {
    HWnd w = frame;
    for (int level = 0; level < 5; ++level)
        w = desktop.FindChild(w, 0, nullptr);
    return w;
}

HWnd World::OpenOpera(const std::vector<std::string>& documents) {
    HWnd frame = desktop.AddTopLevel(kOperaPid, "BLDOPERA", "Opera");
    HWnd client = desktop.AddChild(frame, "MDIClient");
    for (const auto& title : documents) {
        // Each document's address bar, empty while the page has no address.
        HWnd doc = desktop.AddChild(client, "BLD_ObjWin", title);
        desktop.SetRect(doc, {0, 0, 800, 600});
        desktop.AddChild(desktop.AddChild(desktop.AddChild(doc, "#32770"), "ComboBox"), "Edit", "");
    }
    return frame;
}

std::vector<std::string> World::EventLines() {
    std::istringstream in(ReadFileBytes(dir.File("vellomar.LOG")));
    std::vector<std::string> lines;
    std::string line;
    bool started = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("IE Info: ", 0) == 0) {
            started = true;
            continue;
        }
        if (!started)
            continue;
        // "nn:ss:zzz:" then "stamp " when there is a text.
        std::string rest = line.substr(10);
        lines.push_back(rest.substr(rest.find(' ') + 1));
    }
    return lines;
}

std::string World::Entries(const TWinDescrList& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        TWinDescr d = list.GetDescr(i);
        out += d.Title + "|" + d.URL + "|" + std::to_string(d.Flag) + ";";
    }
    return out;
}

}  // namespace vellomar::test
