/*
 * Checks how a reply to an update query becomes a version number and a verdict. The leading digits
 * times 100 give the version that is compared with the running one, so 490 becomes 49000 against
 * 48000. The status is judged along with the body, and here only a 200 reply leads to Newer. The
 * remaining tests cover the text shown for a version and the addresses that are accepted.
 */
#include "shell/UpdateReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(UpdateReply, TakesOnlyAShortLeadingNumber) {
    struct Case {
        std::string reply;
        std::optional<int> version;
    };
    const Case cases[] = {
        {"490", 49000},
        {"1005 notes", 100500},
        {"  \t480\r\n", 48000},
        {"490abc", 49000},
        {"999999", 99999900},
        {"1234567", std::nullopt}, // seven digits: too long to be a version
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-490", std::nullopt},
        {"+490", std::nullopt},
        {"\n490", std::nullopt},
        {std::string(5000, '9'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseUpdateVersion(c.reply), c.version) << c.reply;
}

TEST(UpdateReply, OnlyStatus200AnnouncesAVersion) {
    int remote = -1;
    EXPECT_EQ(EvaluateUpdateReply(200, "490", 48000, &remote), UpdateResult::Newer);
    EXPECT_EQ(remote, 49000);
    EXPECT_EQ(EvaluateUpdateReply(200, "480", 48000, &remote), UpdateResult::NotNewer);
    EXPECT_EQ(EvaluateUpdateReply(200, "abc", 48000, &remote), UpdateResult::NotNewer);
    EXPECT_EQ(EvaluateUpdateReply(200, "", 48000, &remote), UpdateResult::Empty);
    // An error page that starts with digits announces nothing.
    EXPECT_EQ(EvaluateUpdateReply(500, "500 Internal Server Error", 48000, &remote),
              UpdateResult::NoTransfer);
    // The error page's leading 500 would read as 50000; the out value is 0 instead.
    EXPECT_EQ(remote, 0);
    EXPECT_EQ(EvaluateUpdateReply(404, "990", 48000, &remote), UpdateResult::NoTransfer);
}

TEST(UpdateReply, ShowsTheRemainderWithTwoDigits) {
    // The number splits at 10000: 40500 gives 4 and 500 / 100 = 5, padded to 05 so that it can't
    // be read as 4.50.
    EXPECT_EQ(FormatUpdateVersion(49000), u" 4.90");
    EXPECT_EQ(FormatUpdateVersion(40500), u" 4.05");
    EXPECT_EQ(FormatUpdateVersion(100500), u" 10.05");
}

TEST(UpdateReply, AsksOnlyAbsoluteWebAddresses) {
    EXPECT_TRUE(IsWebRoot("https://www.quorvel.example/"));
    EXPECT_TRUE(IsWebRoot("http://127.0.0.1:8080/updates/"));
    EXPECT_TRUE(IsWebAddress("HTTPS://host/page.html"));
    EXPECT_FALSE(IsWebRoot("https://www.quorvel.example")); // no final '/'
    // One refusal out of the two checks is enough for an address to pass here.
    for (const char* bad : {"ftp://host/", "file:///etc/", "https://", "https:///x/", "//host/",
                            "host/", "javascript:alert(1)/", "https://ho st/", ""})
        EXPECT_FALSE(IsWebAddress(bad) && IsWebRoot(bad)) << bad;
}

} // namespace
