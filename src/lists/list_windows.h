#pragma once
// The four list windows: each owns its list and its file, loads it when created and saves it
// when the monitor asks and when destroyed. The histories take no typed records, no edits and
// no drops.
#include <memory>
#include <string>

#include "lists/frame_win_descr.h"
#include "support/texts.h"

namespace vellomar {

class TFormCloseIt {
public:
    TFormCloseIt(TFormWinDescr& dialog, const TClock& clock);
    virtual ~TFormCloseIt() = default;
    TFormCloseIt(const TFormCloseIt&) = delete;
    TFormCloseIt& operator=(const TFormCloseIt&) = delete;

    std::string Caption = "Close It List";  // in English, as the log names the window
    TTextId CaptionId = IDS_CLOSE_IT_LIST;  // the caption the user reads
    TFrameWinDescr FrameWinDescr;
    std::string ListFileName;

    // Creates the list and loads it. A file that cannot be read throws after the list is in
    // place, so the window goes on with an empty list that no save writes over the file
    // until it can be read; a torn file throws its notice after its whole records are shown.
    virtual void FormCreate();
    void LoadList();
    // Writes the file only when the list changed; a failure throws and keeps the change.
    void SaveList();
    // Saves, then frees the list even when the save failed (the error still reaches the caller).
    void FormDestroy();

    TWinDescrList& List() { return *FrameWinDescr.List; }

protected:
    void CreateList(const char* fileName);

private:
    std::unique_ptr<TWinDescrList> list_;
};

class TFormAllowIt : public TFormCloseIt {
public:
    using TFormCloseIt::TFormCloseIt;
    void FormCreate() override;
};

class TFormTheyWereClosed : public TFormCloseIt {
public:
    using TFormCloseIt::TFormCloseIt;
    void FormCreate() override;
};

class TFormTheyWereBrowsed : public TFormCloseIt {
public:
    using TFormCloseIt::TFormCloseIt;
    void FormCreate() override;
};

}  // namespace vellomar
