#include "lists/list_windows.h"

namespace vellomar {

namespace {

void SwitchOffTyping(TFrameWinDescr& frame) {
    frame.SpdBtnAddWinTag = 1;
    frame.SpdBtnEditWinTag = 1;
    frame.ListBoxWinTag = 1;
}

}  // namespace

TFormCloseIt::TFormCloseIt(TFormWinDescr& dialog, const TClock& clock)
    : FrameWinDescr(dialog, clock) {}

void TFormCloseIt::CreateList(const char* fileName) {
    list_ = std::make_unique<TWinDescrList>();
    FrameWinDescr.List = list_.get();
    ListFileName = fileName;
}

void TFormCloseIt::FormCreate() {
    CreateList("closeit.pps");
    LoadList();
}

void TFormAllowIt::FormCreate() {
    Caption = "Allow It List";
    CaptionId = IDS_ALLOW_IT_LIST;
    CreateList("allowit.pps");
    LoadList();
}

void TFormTheyWereClosed::FormCreate() {
    Caption = "They Were Closed";
    CaptionId = IDS_THEY_WERE_CLOSED;
    CreateList("closed.pps");
    SwitchOffTyping(FrameWinDescr);
    LoadList();
}

void TFormTheyWereBrowsed::FormCreate() {
    Caption = "They Were Browsed";
    CaptionId = IDS_THEY_WERE_BROWSED;
    CreateList("browsed.pps");
    SwitchOffTyping(FrameWinDescr);
    LoadList();
}

void TFormCloseIt::LoadList() {
    // The rows follow whatever the load put in place, also when it throws a notice.
    struct AppendRows {
        TFrameWinDescr& frame;
        ~AppendRows() { frame.AppendRowsForRecords(); }
    } appendRows{FrameWinDescr};
    List().LoadRecords(ListFileName);
}

void TFormCloseIt::SaveList() {
    const int before = List().Count();
    List().SaveRecords(ListFileName);
    // A file that could not be read at the start and was read now brought its records.
    if (List().Count() != before)
        FrameWinDescr.ResetRows();
}

void TFormCloseIt::FormDestroy() {
    if (!list_)
        return;
    struct FreeList {
        TFormCloseIt& form;
        ~FreeList() {
            form.FrameWinDescr.List = nullptr;
            form.list_.reset();
        }
    } freeList{*this};
    SaveList();
}

}  // namespace vellomar
