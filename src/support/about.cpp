#include "support/about.h"

#include "support/text_format.h"
#include "support/version_stamp.h"

namespace vellomar {

const char* const kMakerSite = "https://www.quarnel.example";
const char* const kAdvertisedDownload = "https://www.quarnel.example/clipkeeper/download.htm";

TFormAbout::TFormAbout()
    : Memo1Lines{"Never lose a copied text again:", "Quarnel Clipkeeper remembers everything",
                 "you copy, ready to paste it back.", "Click here to download it now!"},
      Label2Caption("Copyright (C) 2026 Quarnel"),
      LabelURLCaption(kMakerSite) {}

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

void TFormAbout::Memo1Click(TShell& shell) {
    shell.OpenDocument(kAdvertisedDownload);
}

}  // namespace vellomar
