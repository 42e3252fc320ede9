#include "calendar/url_components.h"

#include <gtest/gtest.h>

namespace quorvantel::calendar {
namespace {

TEST(URLComponents, SplitsEveryComponent) {
    const auto components = parseURLComponents("https://user:secret@Host.example:8443/a%20b/c?q=1#f");
    ASSERT_TRUE(components);
    EXPECT_EQ(components->scheme, "https");
    EXPECT_EQ(components->user, "user");
    EXPECT_EQ(components->password, "secret");
    EXPECT_EQ(components->port, 8443u);
    EXPECT_EQ(components->host, "Host.example");
    EXPECT_EQ(components->path, "/a b/c");
}

TEST(URLComponents, KeepsEmptyAndDoubledPathSegments) {
    struct Case {
        const char* text;
        const char* path;
    };
    for (const Case& c : {Case{"https://h", ""}, Case{"https://h/", "/"}, Case{"https://h//a/", "//a/"},
                          Case{"https://h/a?x/y", "/a"}, Case{"https://h/%2F", "//"}}) {
        const auto components = parseURLComponents(c.text);
        ASSERT_TRUE(components) << c.text;
        EXPECT_EQ(components->path, c.path) << c.text;
    }
}

TEST(URLComponents, UserInformationWithoutNameStillCounts) {
    const auto components = parseURLComponents("https://@h/x");
    ASSERT_TRUE(components);
    EXPECT_EQ(components->user, "");
    EXPECT_FALSE(components->password);
}

TEST(URLComponents, AnEmptyPortIsNoPort) {
    const auto components = parseURLComponents("https://h:/x");
    ASSERT_TRUE(components);
    EXPECT_FALSE(components->port);
}

TEST(URLComponents, DecodesTheHost) {
    const auto components = parseURLComponents("https://meet.google%2Ecom/x");
    ASSERT_TRUE(components);
    EXPECT_EQ(components->host, "meet.google.com");
}

TEST(URLComponents, RejectsWhatIsNoURI) {
    for (const char* text : {"", "https://h/a b", "https://h/a|b", "https://h/\xC3\xA9", "https://h/%zz", "https://h/%4",
                             "https://h:99999/x", "https://h/%FF"}) {
        EXPECT_FALSE(parseURLComponents(text)) << text;
    }
    EXPECT_FALSE(parseURLComponents(std::string_view("https://h/a\0b", 13)));
}

TEST(PercentDecoding, DecodesOnlyWellFormedUTF8) {
    EXPECT_EQ(removingPercentEncoding("19%3Ameeting%40thread.v2"), "19:meeting@thread.v2");
    EXPECT_EQ(removingPercentEncoding("%C3%A9"), "\xC3\xA9");
    EXPECT_EQ(removingPercentEncoding("plain"), "plain");
    EXPECT_FALSE(removingPercentEncoding("%"));
    EXPECT_FALSE(removingPercentEncoding("%4"));
    EXPECT_FALSE(removingPercentEncoding("%g0"));
    EXPECT_FALSE(removingPercentEncoding("%C3"));
}

}  // namespace
}  // namespace quorvantel::calendar
