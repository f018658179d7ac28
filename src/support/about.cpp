#include "support/about.h"

#include "support/paths.h"
#include "support/text_format.h"
#include "support/texts.h"
#include "support/version_stamp.h"

namespace vellomar {

const char* const kMakerSite = "https://www.quarnel.example";
const char* const kGuideFileName = "guide.html";

// The memo is a tip on the two things a new user cannot guess, and the way to the guide.
TFormAbout::TFormAbout()
    : Label2Caption("Copyright (C) 2026 Quarnel"), LabelURLCaption(kMakerSite) {
    FormShow();
}

void TFormAbout::FormShow() {
    // Where the language is not English, the last line says that the guide is.
    const TTextId ids[4] = {IDS_ABOUT_TIP1, IDS_ABOUT_TIP2, IDS_ABOUT_TIP3, IDS_ABOUT_GUIDE};
    for (size_t i = 0; i < 4; ++i)
        Memo1Lines[i] = Text(ids[i]);
}

void TFormAbout::FormCreate() {
    Label1Caption = VersionText();
    Label1Font =
        Label1Caption.size() > kLabel1MaxDesignLength ? kLabel1SmallFont : kLabel1DesignFont;
}

std::string TFormAbout::LinkAddress() const {
    std::string raw = Format("%s/index.htm?%s", {LabelURLCaption, VersionText()});
    std::string address;
    address.reserve(raw.size());
    for (char c : raw) {
        if (c == ' ')
            address += "%20";
        else
            address += c;
    }
    return address;
}

void TFormAbout::LabelURLClick(TShell& shell) {
    shell.OpenDocument(LinkAddress());
}

std::string TFormAbout::GuidePath() {
    return AppDirFile(kGuideFileName);
}

void TFormAbout::Memo1Click(TShell& shell) {
    shell.OpenDocument(GuidePath());
}

}  // namespace vellomar
