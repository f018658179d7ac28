#pragma once
// The notification-area icon as the monitor needs it. The Windows layer keeps the real icon;
// tests record what was asked.
#include <string>

namespace vellomar {

// The four pictures, by index.
constexpr int kPictureWatching = 0;
constexpr int kPictureHold = 1;
constexpr int kPictureLearned = 2;
constexpr int kPictureLearnedHold = 3;

class TTrayIcon {
public:
    virtual ~TTrayIcon() = default;
    // An icon without a picture is not shown, even while active.
    virtual void SetPicture(int index) = 0;
    virtual void SetActive(bool active) = 0;
    virtual void SetHint(const std::string& hint) = 0;
    // A notice for the user that asks for no answer: the notification area's balloon (a
    // notification on Windows 10 and 11), shown once the icon is shown, never a box.
    virtual void ShowNotice(const std::string& text) = 0;
    // A notice whose click asks for an undo: the platform tells a click on this balloon, while
    // it is the last one shown, as UndoLearned instead of showing the notices.
    virtual void ShowUndoNotice(const std::string& text) { ShowNotice(text); }
};

// The start-up marker that tells other programs we run; never tested by the program itself.
class TMarkerMutex {
public:
    virtual ~TMarkerMutex() = default;
    virtual void Create(const std::string& name) = 0;
    virtual void Close() = 0;
};

}  // namespace vellomar
