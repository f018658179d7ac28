#include "lists/frame_win_descr.h"

#include <algorithm>
#include <stdexcept>

#include "support/text_format.h"
#include "support/texts.h"
#include "support/unix_time.h"

namespace vellomar {

TModalResult TFormWinDescr::ExecuteAdd() {
    EditCaption.Text.clear();
    EditURL.Text.clear();
    return ShowModal();
}

TModalResult TFormWinDescr::ExecuteEdit(const std::string& title, const std::string& url) {
    EditCaption.Text = title;
    EditURL.Text = url;
    return ShowModal();
}

std::string DefaultDateTimeText(TDateTime value) {
    TDateTimeParts t = DecodeDateTime(value);
    return Format("%2.2d/%2.2d/%4.4d %2.2d:%2.2d:%2.2d",
                  {t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second});
}

TFrameWinDescr::TFrameWinDescr(TFormWinDescr& dialog, const TClock& clock)
    : DateTimeText(DefaultDateTimeText), dialog_(dialog), clock_(clock) {}

void TFrameWinDescr::SetSelected(int row, bool selected) {
    selected_.at(static_cast<size_t>(row)) = selected;
    ++rowsVersion_;
}

int TFrameWinDescr::SelCount() const {
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

void TFrameWinDescr::KeepItemIndex() {
    // A list box with rows always has a current row, the first one until the user moves it:
    // the frame holds the same, or Edit would stay off until the first click.
    if (RowCount() == 0)
        ItemIndex = -1;
    else
        ItemIndex = std::clamp(ItemIndex, 0, RowCount() - 1);
}

void TFrameWinDescr::Repaint() {
    KeepItemIndex();
    ++rowsVersion_;
    if (OnRepaint)
        OnRepaint();
}

void TFrameWinDescr::ShowLabel() {
    if (OnRepaint)
        OnRepaint();
}

void TFrameWinDescr::ClearSelection() {
    std::fill(selected_.begin(), selected_.end(), false);
}

int TFrameWinDescr::AddRecord(std::string_view title, std::string_view url, int16_t flag,
                              std::string_view spare2) {
    int index = List->AddDescr("", title, url, spare2, flag, 0, UnixTimeNow(clock_));
    selected_.push_back(false);
    Repaint();
    return index;
}

void TFrameWinDescr::DeleteRecord(int index) {
    List->Delete(index);
    List->Modified = true;
    // Rows carry nothing of their own: the last one goes, selection stays with the positions.
    selected_.pop_back();
    Repaint();
}

void TFrameWinDescr::SetFixed(const std::vector<TPolicyEntry>& entries) {
    List->SetFixed(entries);
    ResetRows();
}

void TFrameWinDescr::RefuseFixedSelected() const {
    for (int row = 0; row < RowCount(); ++row) {
        if (selected_[static_cast<size_t>(row)] && List->IsFixed(row))
            throw TTextError(TText(IDS_LIST_FIXED, {}));
    }
}

void TFrameWinDescr::AppendRowsForRecords() {
    selected_.resize(static_cast<size_t>(List->Count()), false);
    Repaint();
}

void TFrameWinDescr::ResetRows() {
    selected_.assign(static_cast<size_t>(List->Count()), false);
    Repaint();
}

void TFrameWinDescr::ActAddWinExecute() {
    if (dialog_.ExecuteAdd() == TModalResult::OK)
        AddRecord(dialog_.EditCaption.Text, dialog_.EditURL.Text, 0);
}

void TFrameWinDescr::ActEditWinExecute() {
    if (ItemIndex < 0 || ItemIndex >= RowCount())
        return;
    int index = ItemIndex;
    if (List->IsFixed(index))
        throw TTextError(TText(IDS_LIST_FIXED, {}));
    TWinDescr record = List->GetDescr(index);
    if (dialog_.ExecuteEdit(record.Title, record.URL) != TModalResult::OK)
        return;
    // The record may have gone while the dialog was open (the monitor runs on): then the
    // typed text has no place to go.
    if (index >= List->Count())
        return;
    List->ReplaceDescr(index, "", dialog_.EditCaption.Text, dialog_.EditURL.Text, "", 0, 0,
                       UnixTimeNow(clock_));
    Repaint();
}

void TFrameWinDescr::ActDelWinExecute() {
    if (SelCount() == 0)
        return;
    // All or nothing: the user's rows stay selected beside the refused ones.
    RefuseFixedSelected();
    List->Modified = true;
    int removed = 0;
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (!selected_[static_cast<size_t>(row)])
            continue;
        List->Delete(row);
        ++removed;
    }
    selected_.resize(selected_.size() - static_cast<size_t>(removed));
    ClearSelection();
    Repaint();
}

bool TFrameWinDescr::ActAddWinUpdate() const {
    return SpdBtnAddWinTag == 0;
}

bool TFrameWinDescr::ActEditWinUpdate() const {
    return RowCount() > 0 && ItemIndex >= 0 && ItemIndex < RowCount() && SpdBtnEditWinTag == 0 &&
           !List->IsFixed(ItemIndex);
}

bool TFrameWinDescr::ActDelWinUpdate() const {
    return SelCount() > 0 && SpdBtnDelWinTag == 0;
}

void TFrameWinDescr::SpdBtnAddWinClick() {
    if (ActAddWinUpdate())
        ActAddWinExecute();
}

void TFrameWinDescr::SpdBtnEditWinClick() {
    if (ActEditWinUpdate())
        ActEditWinExecute();
}

void TFrameWinDescr::SpdBtnDelWinClick() {
    if (ActDelWinUpdate())
        ActDelWinExecute();
}

bool TFrameWinDescr::ListBoxWinKeyDown(int virtualKey) {
    if (virtualKey == kVkInsert) {
        // Insert opens the dialog whatever the Add switch says, in the history windows too.
        ActAddWinExecute();
        return true;
    }
    if (virtualKey == kVkDelete) {
        ActDelWinExecute();
        return true;
    }
    return false;
}

int TFrameWinDescr::RowAt(TPoint p, bool belowIsPastEnd) const {
    if (p.X < 0 || p.Y < 0 || p.X >= ClientWidth || p.Y >= ClientHeight)
        return -1;
    const int32_t height = RowHeight > 0 ? RowHeight : kRowHeight;
    int64_t row = int64_t{TopIndex} + p.Y / height;
    if (row >= RowCount())
        return belowIsPastEnd ? RowCount() : RowCount() - 1;
    return static_cast<int>(row);
}

void TFrameWinDescr::ListBoxWinMouseMove(TPoint p) {
    LabelWhen.clear();
    if (RowCount() > 0) {
        int row = RowAt(p, false);
        if (List->IsFixed(row)) {
            LabelWhen = Format(Text(IDS_LIST_FIXED_ROW), {row + 1, RowCount()});
        } else if (row >= 0 && row < List->Count()) {
            TWinDescr record = List->GetDescr(row);
            LabelWhen =
                Format(Text(IDS_LIST_RECORD),
                       {row + 1, RowCount(), DateTimeText(DateTimeFromUnixTime(record.Added))});
        }
    }
    ShowLabel();
}

bool TFrameWinDescr::ListBoxWinDragOver(const TFrameWinDescr&) const {
    return ListBoxWinTag == 0;
}

void TFrameWinDescr::ListBoxWinDragDrop(TFrameWinDescr& source, TPoint p) {
    if (ListBoxWinTag != 0)
        return;
    int target = 0;
    if (RowCount() > 0) {
        target = RowAt(p, true);
        if (target < 0)
            return;  // outside the list: nowhere to drop
    }
    if (&source == this)
        MoveSelected(target);
    else
        CopySelectedFrom(source, target);
}

TRowLayout TFrameWinDescr::ListBoxWinDrawItem(TRect r) const {
    // The header shows the 96-DPI widths at the view's DPI; the small offsets scale with them.
    const int32_t w = ScaleToDpi(HeaderSection0Width, Dpi);
    const int32_t edge = ScaleToDpi(3, Dpi), indent = ScaleToDpi(5, Dpi);
    TRowLayout layout;
    const int32_t e1 = r.Left - edge;
    layout.TitleClip = {e1, r.Top, e1 + w - edge, r.Bottom};
    layout.TitleX = e1 + indent;
    layout.TitleLineX = e1;
    const int32_t e2 = r.Left + w - edge;
    layout.URLClip = {e2, r.Top, r.Right, r.Bottom};
    layout.URLX = e2 + indent;
    layout.URLLineX = e2;
    return layout;
}

int32_t TFrameWinDescr::HeaderControl1SectionResize(int section, int32_t width) {
    if (section != 0 && section != 1)
        throw std::out_of_range(Format("No header section %d", {section}));
    width = std::max(width, kHeaderMinWidth);
    (section == 0 ? HeaderSection0Width : HeaderSection1Width) = width;
    Repaint();
    return width;
}

void TFrameWinDescr::MoveSelected(int target) {
    int count = SelCount();
    if (count == 0)
        return;
    RefuseFixedSelected();
    if (count == 1 && List->IsFixed(ItemIndex))
        throw TTextError(TText(IDS_LIST_FIXED, {}));
    // The administrator's rows keep the top: nothing moves in among them.
    target = std::max(target, List->FixedCount());
    List->Modified = true;
    const int n = RowCount();
    if (count == 1) {
        // The current row's record moves, as the list box reports it.
        if (ItemIndex < 0 || ItemIndex >= n)
            return;
        List->Move(ItemIndex, std::min(target, n - 1));
        selected_[static_cast<size_t>(ItemIndex)] = false;
    } else {
        int first = -1, last = -1;
        for (int i = 0; i < n; ++i) {
            if (!selected_[static_cast<size_t>(i)])
                continue;
            if (first < 0)
                first = i;
            last = i;
        }
        int offset = target - first;
        if (last + offset >= n)
            offset = n - 1 - last;
        auto moveRow = [&](int i) {
            if (!selected_[static_cast<size_t>(i)])
                return;
            List->Move(i, i + offset);
            selected_[static_cast<size_t>(i)] = false;
        };
        if (offset > 0) {
            for (int i = n - 1; i >= 0; --i)
                moveRow(i);
        } else {
            for (int i = 0; i < n; ++i)
                moveRow(i);
        }
    }
    Repaint();
}

void TFrameWinDescr::CopySelectedFrom(TFrameWinDescr& source, int target) {
    // A copy of an administrator's record is the user's own, after the fixed ones.
    target = std::max(target, List->FixedCount());
    List->Modified = true;
    for (int i = 0; i < source.RowCount(); ++i) {
        if (!source.selected_[static_cast<size_t>(i)] || i >= source.List->Count())
            continue;
        List->Insert(target, source.List->Strings(i));
        selected_.insert(selected_.begin() + target, false);
        ++target;
    }
    Repaint();
}

}  // namespace vellomar
