#pragma once
// Stand-ins for the platform's smaller parts: a tray icon and a marker mutex that record what
// they are asked, a version resource of our choosing, and a description dialog that always
// answers Cancel.
#include <optional>
#include <string>
#include <vector>

#include "lists/frame_win_descr.h"
#include "monitor/tray_icon.h"
#include "support/version_stamp.h"

namespace vellomar::sim {

struct TRecordingTray : TTrayIcon {
    std::vector<int> pictures;
    bool active = false;
    std::string hint;
    void SetPicture(int index) override { pictures.push_back(index); }
    void SetActive(bool a) override { active = a; }
    void SetHint(const std::string& h) override { hint = h; }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void ShowUndoNotice(const std::string& text) override { undoNotices.push_back(text); }
    std::vector<std::string> undoNotices;
    std::vector<std::string> notices;
    int Picture() const { return pictures.empty() ? -1 : pictures.back(); }
};

struct TRecordingMutex : TMarkerMutex {
    std::string name;
    bool open = false;
    void Create(const std::string& n) override {
        name = n;
        open = true;
    }
    void Close() override { open = false; }
};

struct TFixedVersionReader : TVersionReader {
    TVersionResource resource{"1.0.0.1", "Vellomar", {1, 0, 0, 1}};
    std::optional<TVersionResource> Read(const std::string&) override { return resource; }
};

struct TCancelDialog : TFormWinDescr {
    TModalResult ShowModal() override { return TModalResult::Cancel; }
};

}  // namespace vellomar::sim
