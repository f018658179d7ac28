#include "support/about.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/paths.h"
#include "support/version_stamp.h"

namespace vellomar {
namespace {

// Records what it was asked to open; answers as told.
struct RecordingShell : TShell {
    bool accepts = true;
    std::vector<std::string> opened;
    bool OpenDocument(const std::string& target) override {
        opened.push_back(target);
        return accepts;
    }
};

struct About : ::testing::Test {
    TFormAbout form;
    RecordingShell shell;

    void SetVersion(const std::string& product, int16_t major, int16_t minor, int16_t release,
                    int16_t build) {
        AppVersion = {major, minor, release, build, product};
    }
    void TearDown() override { AppVersion = {}; }
};

TEST_F(About, TitleKeepsTheDesignFontUpToTwentyCharacters) {
    struct Case {
        const char* product;
        size_t length;
        TFontSize font;
    } cases[] = {
        {"Vellomar", 17, TFormAbout::kLabel1DesignFont},                // "Vellomar 1.5 (34)"
        {"Vellomar XYZ", 21, TFormAbout::kLabel1SmallFont},             // one too many
        {"Vellomar XY", 20, TFormAbout::kLabel1DesignFont},             // exactly the limit
        {"", 9, TFormAbout::kLabel1DesignFont},                         // no version resource
        {"PPPPPPPPPPPPPPPPPPPPPPP", 32, TFormAbout::kLabel1SmallFont},  // the longest name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        SetVersion(c.product, 1, 0, 5, 34);
        TFormAbout fresh;
        fresh.FormCreate();
        EXPECT_EQ(fresh.Label1Caption, VersionText());
        EXPECT_EQ(fresh.Label1Caption.size(), c.length);
        EXPECT_EQ(fresh.Label1Font, c.font);
    }
}

TEST_F(About, SmallTitleOfAnEarlierCreationDoesNotStick) {
    SetVersion("Vellomar Professional", 1, 0, 5, 34);
    form.FormCreate();
    EXPECT_EQ(form.Label1Font, TFormAbout::kLabel1SmallFont);
    SetVersion("Vellomar", 1, 0, 5, 34);
    form.FormCreate();
    EXPECT_EQ(form.Label1Font, TFormAbout::kLabel1DesignFont);
}

TEST_F(About, LinkCarriesNameAndShortVersionWithEveryBlankEscaped) {
    struct Case {
        const char* site;
        const char* product;
        const char* address;
    } cases[] = {
        {"https://www.quarnel.example", "Vellomar",
         "https://www.quarnel.example/index.htm?Vellomar%201.5%20(34)"},
        {"https://www.quarnel.example", "Vellomar  Pro X",
         "https://www.quarnel.example/index.htm?Vellomar%20%20Pro%20X%201.5%20(34)"},
        // Blanks in the site address are written the same way.
        {"http://host/my site", "A B", "http://host/my%20site/index.htm?A%20B%201.5%20(34)"},
        // A percent sign in the name is the name's own, never a format.
        {"https://www.quarnel.example", "100%s %d",
         "https://www.quarnel.example/index.htm?100%s%20%d%201.5%20(34)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        SetVersion(c.product, 1, 0, 5, 34);
        form.LabelURLCaption = c.site;
        shell.opened.clear();
        form.LabelURLClick(shell);
        EXPECT_EQ(shell.opened, std::vector<std::string>{c.address});
    }
}

TEST_F(About, LinkShowsMinorNeverAndNegativeNumbersAsTheyAre) {
    SetVersion("Vellomar", 2, 9, -1, 7);
    form.LabelURLClick(shell);
    EXPECT_EQ(shell.opened.at(0), "https://www.quarnel.example/index.htm?Vellomar%202.-1%20(7)");
}

TEST_F(About, TheBoxShowsTheMakersSiteANoticeAndATipThatLeadsToTheGuide) {
    EXPECT_EQ(form.LabelURLCaption, kMakerSite);
    EXPECT_EQ(form.Label2Caption.rfind("Copyright (C) ", 0), 0u) << form.Label2Caption;
    std::string memo;
    for (const auto& line : form.Memo1Lines) {
        EXPECT_FALSE(line.empty());
        memo += line + " ";
    }
    // The tip names the two things a user cannot guess and says where the click leads.
    for (const char* word : {"Hold down", "seconds", "guide"})
        EXPECT_NE(memo.find(word), std::string::npos) << word << " in " << memo;
    EXPECT_EQ(form.ModalResult, TModalResult::None);
    form.SpeedButton1Click();
    EXPECT_EQ(form.ModalResult, TModalResult::OK);
}

TEST_F(About, TheMemoOpensTheGuideBesideTheProgram) {
    struct Case {
        const char* program;
        const char* guide;
    } cases[] = {
        {R"(C:\Program Files\Vellomar\vellomar.exe)", R"(C:\Program Files\Vellomar\guide.html)"},
        {R"(C:\Users\Ann\AppData\Local\Programs\Vellomar\VELLOMAR.EXE)",
         R"(C:\Users\Ann\AppData\Local\Programs\Vellomar\guide.html)"},
        {R"(\\server\tools\v.exe)", R"(\\server\tools\guide.html)"},
        {"C:vellomar.exe", "C:guide.html"},
        {"vellomar.exe", "guide.html"},  // no folder known: the shell's current folder
    };
    const std::string saved = ProgramPath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ProgramPath = c.program;
        shell.opened.clear();
        form.Memo1Click(shell);
        EXPECT_EQ(shell.opened, std::vector<std::string>{c.guide});
        EXPECT_EQ(TFormAbout::GuidePath(), c.guide);
    }
    ProgramPath = saved;
}

TEST_F(About, AShellThatCannotOpenAddressesChangesNothing) {
    SetVersion("Vellomar", 1, 0, 5, 34);
    form.FormCreate();
    shell.accepts = false;
    const TFormAbout before = form;
    EXPECT_NO_THROW(form.LabelURLClick(shell));
    EXPECT_NO_THROW(form.Memo1Click(shell));
    EXPECT_EQ(shell.opened.size(), 2u);  // both were asked for
    EXPECT_EQ(form.Label1Caption, before.Label1Caption);
    EXPECT_EQ(form.LabelURLCaption, before.LabelURLCaption);
    EXPECT_EQ(form.ModalResult, TModalResult::None);
}

}  // namespace
}  // namespace vellomar
