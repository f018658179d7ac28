#pragma once
// The list frame: the one view through which a window description list is seen and edited,
// and through which the monitor adds and removes records so that the rows follow. It holds
// the rows' selection, the current row and the hover text; the Windows list box mirrors them
// and forwards the user's clicks, keys, mouse moves and drops here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lists/win_descr.h"
#include "support/date_time.h"
#include "support/dpi.h"
#include "support/geometry.h"
#include "support/options.h"

namespace vellomar {

// The small modal dialog in which a title and a URL are typed; one serves all frames.
class TFormWinDescr {
public:
    virtual ~TFormWinDescr() = default;
    TEdit EditCaption;
    TEdit EditURL;

    // Empties both edits and shows the dialog modally.
    TModalResult ExecuteAdd();
    // Fills the edits with title and url and shows the dialog modally.
    TModalResult ExecuteEdit(const std::string& title, const std::string& url);

protected:
    // Lets the user change EditCaption and EditURL; OK or Cancel.
    virtual TModalResult ShowModal() = 0;
};

// Where one row's two columns are drawn.
struct TRowLayout {
    TRect TitleClip;  // the title is drawn clipped to this span...
    int32_t TitleX;   // ...starting here, at the row's top
    int32_t TitleLineX;
    TRect URLClip;
    int32_t URLX;
    int32_t URLLineX;
};

constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;

class TFrameWinDescr {
public:
    TFrameWinDescr(TFormWinDescr& dialog, const TClock& clock);

    // Assigned by the owning list window; the frame never creates or frees it.
    TWinDescrList* List = nullptr;
    std::string LabelWhen;

    // The switches: 0 allows, anything else forbids.
    int32_t SpdBtnAddWinTag = 0;
    int32_t SpdBtnEditWinTag = 0;
    int32_t SpdBtnDelWinTag = 0;
    int32_t ListBoxWinTag = 0;

    // The list box's state, as the Windows view shows it. Lengths are the view's pixels at its
    // DPI, except the header's section widths, which keep their 96-DPI meaning.
    static constexpr int32_t kRowHeight = 13;  // at 96 DPI
    int Dpi = kDefaultDpi;
    // The rows' height at Dpi: kRowHeight scaled, or more when the font needs it.
    int32_t RowHeight = kRowHeight;
    int RowCount() const { return static_cast<int>(selected_.size()); }
    bool Selected(int row) const { return selected_.at(static_cast<size_t>(row)); }
    void SetSelected(int row, bool selected);
    int SelCount() const;
    // The current (focused) row, -1 for none. Whenever the rows change it is kept on a row
    // while there are any, as the list box keeps its caret.
    int ItemIndex = -1;
    int TopIndex = 0;
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
    // Widths of the header's sections, "Title" and "URL", at 96 DPI; neither gets narrower than
    // the minimum.
    static constexpr int32_t kHeaderMinWidth = 50;
    int32_t HeaderSection0Width = 180;
    int32_t HeaderSection1Width = 2000;

    // Counts the changes to rows, records, selection and column widths, so that a view redraws
    // its rows only when they changed: a hover changes the label alone.
    uint64_t RowsVersion() const { return rowsVersion_; }

    // Called whenever rows, selection or labels changed and the view must repaint.
    std::function<void()> OnRepaint;
    // How a record's Added moment is shown: the platform's date-and-time text.
    std::function<std::string(TDateTime)> DateTimeText;

    // For the monitor and the Add command: appends a record dated now; its index. spare2 marks
    // where it came from when that is not a window (older readers carry it unchanged).
    int AddRecord(std::string_view title, std::string_view url, int16_t flag,
                  std::string_view spare2 = {});
    void DeleteRecord(int index);
    // The administrator's records, before the user's; the rows follow (none selected).
    void SetFixed(const std::vector<TPolicyEntry>& entries);
    // Appends one row per record, after the owning window loaded the list.
    void AppendRowsForRecords();
    // One unselected row per record, after records came in ahead of the rows.
    void ResetRows();

    void ActAddWinExecute();
    void ActEditWinExecute();
    void ActDelWinExecute();
    bool ActAddWinUpdate() const;
    bool ActEditWinUpdate() const;
    bool ActDelWinUpdate() const;
    // A button runs its command only while the command's update allows it, as an action does:
    // a button shown enabled a moment too long does not get around a switch.
    void SpdBtnAddWinClick();
    void SpdBtnEditWinClick();
    void SpdBtnDelWinClick();

    // True when the key was consumed.
    bool ListBoxWinKeyDown(int virtualKey);
    void ListBoxWinMouseMove(TPoint p);
    bool ListBoxWinDragOver(const TFrameWinDescr& source) const;
    void ListBoxWinDragDrop(TFrameWinDescr& source, TPoint p);
    TRowLayout ListBoxWinDrawItem(TRect rowRect) const;
    // The user dragged the edge of header section 0 or 1 to width (at 96 DPI): the section
    // takes it, never less than the minimum, and the rows follow. Returns the width taken.
    int32_t HeaderControl1SectionResize(int section, int32_t width);

    void MoveSelected(int target);
    void CopySelectedFrom(TFrameWinDescr& source, int target);

    // The row under a client point (ClientWidth, ClientHeight and TopIndex as the list box
    // has them): -1 outside the client area; below the last row, the number of rows when
    // belowIsPastEnd, else the last row.
    int RowAt(TPoint p, bool belowIsPastEnd) const;

private:
    void KeepItemIndex();
    // Throws the text the user reads when a selected row is an administrator's.
    void RefuseFixedSelected() const;
    void Repaint();
    // The label alone changed: the rows stay as drawn.
    void ShowLabel();
    void ClearSelection();

    TFormWinDescr& dialog_;
    const TClock& clock_;
    std::vector<bool> selected_;
    uint64_t rowsVersion_ = 0;
};

// "dd/mm/yyyy hh:nn:ss": the date-and-time text where the platform gives none.
std::string DefaultDateTimeText(TDateTime value);

}  // namespace vellomar
