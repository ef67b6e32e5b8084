// The wizard's walk: where Next and Back lead for each action, the buttons of each entry,
// the actions a main database offers, and the field rules.
#include "setup/SetupNavigation.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace nevral::setup;

TEST(SetupNavigation, EachActionWalksItsPagesForwardAndBack) {
    const std::pair<Action, QList<int>> walks[] = {
        {Action::InstallSimpleDemo, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {Action::AddKernel, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {Action::RemoveSimpleDemo, {0, 1, 2, 3, 11}},
        {Action::RemoveKernel, {0, 1, 2, 11}},
        {Action::RemoveKernelStandby, {0, 1, 2, 11}},
        {Action::AddKernelStandby, {0, 1, 2, 4, 5, 7, 9, 10}},
    };
    for (const auto &[action, pages] : walks) {
        SCOPED_TRACE(int(action));
        EXPECT_EQ(Walk(action), pages);
        // Back retraces the same pages.
        QList<int> back{pages.last()};
        while (back.last() != Welcome)
            back.append(BackPage(action, back.last()));
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, pages);
    }
    EXPECT_EQ(NextPage(Action::None, SecondaryDatabase), RequirementsPage);
}

TEST(SetupNavigation, EnteringAPageSetsNextBackAndOtherAction) {
    struct Case {
        int page;
        bool next, back, other;
    };
    const Case cases[] = {{Welcome, true, false, false},
                          {MainDatabase, true, true, false},
                          {StartNevral, true, true, false},
                          {RemoveSchemas, false, true, true}};
    for (const Case &c : cases) {
        const CommonButtons b = OnEnter(c.page);
        EXPECT_EQ(b.next, c.next) << c.page;
        EXPECT_EQ(b.back, c.back) << c.page;
        EXPECT_EQ(b.otherAction, c.other) << c.page;
    }
    EXPECT_TRUE(AfterBack(RemoveSchemas).next);
    EXPECT_FALSE(AfterBack(RemoveSchemas).otherAction);
    EXPECT_FALSE(AfterBack(Welcome).back);
}

TEST(SetupNavigation, TheMainDatabaseDecidesWhichActionsAreOffered) {
    struct Case {
        const char *name;
        QString merivalUsers;
        std::optional<int> registered;
        bool registersItself;
        QList<bool> offered; // in caption order
    };
    const QList<bool> fresh{true, false, false, false, true, false};
    const Case cases[] = {
        {"no MERIVAL user", "0", 2, true, fresh},
        {"a catalog that cannot be read", "1", std::nullopt, true, fresh},
        {"an empty catalog", "1", 0, true, fresh},
        {"a set of two it belongs to", "1", 2, true, {false, true, true, true, false, false}},
        {"a set of one", "1", 1, true, {false, false, true, false, false, true}},
        {"a set of three", "1", 3, true, {false, false, true, true, false, false}},
        {"a stand-by of a set of two", "1", 2, false, {false, true, true, false, true, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OfferedActions(c.merivalUsers, c.registered, c.registersItself), c.offered)
            << c.name;
    EXPECT_EQ(ActionCaptions().size(), 6);
}

TEST(SetupNavigation, FieldRulesMakeButtonsAvailable) {
    EXPECT_EQ(AliasOf("ALPHA"), "ALP");
    EXPECT_EQ(AliasOf("AB"), "AB");
    EXPECT_TRUE(DatabaseFieldsFilled("pw", "ALPHA", "ALP"));
    EXPECT_FALSE(DatabaseFieldsFilled("", "ALPHA", "ALP"));
    EXPECT_FALSE(DatabaseFieldsFilled("pw", "ALPHA", ""));
    const QStringList four{"m", "s", "k", "b"};
    EXPECT_TRUE(PasswordsAgree(four, four));
    EXPECT_FALSE(PasswordsAgree(four, {"m", "s", "k", "B"})); // case matters
    EXPECT_FALSE(PasswordsAgree({"m", "s", "k", ""}, {"m", "s", "k", ""}));
    const WebLinks links = LinksOf(UrlRootOf("web.example"), "orvante");
    EXPECT_EQ(links.urlRoot, "http://web.example/pls");
    EXPECT_EQ(links.start, "http://web.example/pls/orvante/startnevral");
    EXPECT_EQ(links.wap, "http://web.example/pls/orvante/zelw.menu");
    EXPECT_TRUE(ApplyAvailable("web", "orvante", links.urlRoot, "Shareware", "10.0.0.1"));
    EXPECT_FALSE(ApplyAvailable("web", "orvante", links.urlRoot, "", "10.0.0.1"));
}

} // namespace
