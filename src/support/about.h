#pragma once
// The about box as the program sees it: what the window shows and what its clicks do. The
// Windows view paints these fields and forwards its clicks here.
#include <cstdint>
#include <string>

#include "support/options.h"
#include "support/shell.h"

namespace vellomar {

// A font size the way the form designer gives it: a character height in pixels or a size in
// points; the view turns points into pixels for its screen.
enum class TFontUnit { fuPixels, fuPoints };
struct TFontSize {
    int32_t Value = 0;
    TFontUnit Unit = TFontUnit::fuPixels;
    bool operator==(const TFontSize&) const = default;
};

// The maker's site, the link's caption and the start of the address it opens: the one place
// the address is written.
extern const char* const kMakerSite;
// The user guide, installed in the program's own folder.
extern const char* const kGuideFileName;

class TFormAbout {
public:
    // Title texts longer than this do not fit the design font.
    static constexpr size_t kLabel1MaxDesignLength = 20;
    static constexpr TFontSize kLabel1DesignFont{32, TFontUnit::fuPixels};
    static constexpr TFontSize kLabel1SmallFont{18, TFontUnit::fuPoints};

    std::string Label1Caption;
    TFontSize Label1Font = kLabel1DesignFont;
    std::string Memo1Lines[4];
    std::string Label2Caption;
    std::string LabelURLCaption;
    TModalResult ModalResult = TModalResult::None;

    TFormAbout();

    // Titles the box with VersionText; AppVersion is read by then.
    void FormCreate();
    // The memo in the language in force.
    void FormShow();
    // Opens the maker's site with the product name and version in the address. A shell that
    // cannot open it leaves nothing to see.
    void LabelURLClick(TShell& shell);
    // Opens the user guide beside the program. A missing guide, like a shell that cannot open
    // it, leaves nothing to see.
    void Memo1Click(TShell& shell);
    void SpeedButton1Click() { ModalResult = TModalResult::OK; }

    // What LabelURLClick opens: "%s/index.htm?%s" of the site and VersionText, with every
    // blank written as "%20".
    std::string LinkAddress() const;
    // What Memo1Click opens: the guide's full path in the program's folder.
    static std::string GuidePath();
};

}  // namespace vellomar
