#include "calendar/meeting_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvantel::calendar {
namespace {

struct LinkCase {
    const char* name;
    std::vector<std::optional<std::string>> texts;
    std::optional<MeetingLink> expected;
};

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

const std::string kMeet = "https://meet.google.com/abc-defg-hij";
const MeetingLink kMeetLink{"meet:abc-defg-hij", "https://meet.google.com/abc-defg-hij"};
const std::string kZoom = "https://us02web.zoom.us/j/123456789?pwd=SYNTHETIC";
const std::string kTeamsThread = "https://teams.microsoft.com/l/meetup-join/19%3Ameeting_SYNTHETIC%40thread.v2/0";

// A Zoom link whose password parameter pads it to the given length in bytes.
const std::string kZoomPrefix = "https://zoom.us/j/123456789?pwd=";
std::string zoomOfLength(std::size_t bytes) { return kZoomPrefix + std::string(bytes - kZoomPrefix.size(), 'a'); }

MeetingLink zoomLink(const std::string& url, const std::string& digits) { return {"zoom:" + digits, url}; }

std::vector<LinkCase> linkCases() {
    return {
        // The nine built-in self-test cases, in their order.
        {"NoTextAndNoLink", {std::nullopt, "No link"}, std::nullopt},
        {"TextOverTheLengthLimit", {std::string(16385, 'x')}, std::nullopt},
        {"SeventeenCandidates", {repeated(kMeet + " ", 17)}, std::nullopt},
        {"GoogleMeet", {kMeet}, kMeetLink},
        {"SameMeetTwiceWithQuery", {kMeet, kMeet + "?authuser=0"}, kMeetLink},
        {"TwoMeetCodesInOneText", {kMeet + " https://meet.google.com/klm-nopq-rst"}, std::nullopt},
        {"ZoomSubdomainWithPassword", {kZoom}, zoomLink(kZoom, "123456789")},
        {"TeamsMeeting",
         {"https://teams.microsoft.com/meet/123456789?p=SYNTHETIC"},
         MeetingLink{"teams:meeting:123456789", "https://teams.microsoft.com/meet/123456789?p=SYNTHETIC"}},
        {"TeamsThread", {kTeamsThread}, MeetingLink{"teams:thread:19:meeting_SYNTHETIC@thread.v2", kTeamsThread}},

        // Letter case, query and fragment of a Meet link.
        {"MeetInCapitalsIsLowerCased", {"https://MEET.GOOGLE.COM/ABC-DEFG-HIJ"}, kMeetLink},
        {"MeetQueryAndFragmentDropped", {kMeet + "?authuser=1#top"}, kMeetLink},
        {"MeetSlashesAroundTheCode", {"https://meet.google.com//abc-defg-hij/"}, kMeetLink},
        {"MeetPercentEncodedCode", {"https://meet.google.com/abc-defg-hi%6A"}, kMeetLink},
        {"MeetWrongCodeShape", {"https://meet.google.com/abcd-efg-hij"}, std::nullopt},
        {"MeetCodeWithExtraSegment", {"https://meet.google.com/abc-defg-hij/x"}, std::nullopt},
        {"MeetCodeFollowedByEncodedLineBreak", {"https://meet.google.com/abc-defg-hij%0A"}, std::nullopt},
        {"MeetLookalikeHost", {"https://meet.google.com.example.org/abc-defg-hij"}, std::nullopt},
        {"SchemeInCapitalsIsNoCandidate", {"HTTPS://meet.google.com/abc-defg-hij"}, std::nullopt},
        {"PlainHttpIsNoCandidate", {"http://meet.google.com/abc-defg-hij"}, std::nullopt},

        // Running text around a link.
        {"FullStopAfterLink", {"Join at " + kMeet + "."}, kMeetLink},
        {"LinkInParentheses", {"Details (" + kMeet + ")."}, kMeetLink},
        {"CommaAndSemicolonAfterLink", {kMeet + ",; then"}, kMeetLink},
        {"LinkInAngleBrackets", {"<" + kMeet + ">"}, kMeetLink},
        {"LinkInQuotes", {"'" + kMeet + "' or \"" + kMeet + "\""}, kMeetLink},
        {"ZoomLinkKeepsItsQueryButNotTheFullStop", {"Call " + kZoom + "."}, zoomLink(kZoom, "123456789")},

        // Zoom's host and path shapes.
        {"ZoomBareDomain", {"https://zoom.us/j/123456"}, zoomLink("https://zoom.us/j/123456", "123456")},
        {"ZoomWebClientPath", {"https://zoom.us/w/123456789"}, zoomLink("https://zoom.us/w/123456789", "123456789")},
        {"ZoomFifteenDigits",
         {"https://zoom.us/j/123456789012345"},
         zoomLink("https://zoom.us/j/123456789012345", "123456789012345")},
        {"ZoomFiveDigits", {"https://zoom.us/j/12345"}, std::nullopt},
        {"ZoomSixteenDigits", {"https://zoom.us/j/1234567890123456"}, std::nullopt},
        {"ZoomNonASCIIDigits", {"https://zoom.us/j/%D9%A1%D9%A2%D9%A3%D9%A4%D9%A5%D9%A6"}, std::nullopt},
        {"ZoomOtherFirstSegment", {"https://zoom.us/s/123456789"}, std::nullopt},
        {"ZoomThreeSegments", {"https://zoom.us/j/123456789/x"}, std::nullopt},
        {"ZoomDomainSuffixWithoutDot", {"https://notzoom.us/j/123456789"}, std::nullopt},
        {"ZoomPort443", {"https://zoom.us:443/j/123456789"}, zoomLink("https://zoom.us:443/j/123456789", "123456789")},
        {"ZoomPort8443", {"https://zoom.us:8443/j/123456789"}, std::nullopt},
        {"ZoomUserBeforeHost", {"https://someone@zoom.us/j/123456789"}, std::nullopt},
        {"ZoomUserAndPassword", {"https://someone:secret@zoom.us/j/123456789"}, std::nullopt},
        {"ZoomEmptyUserInformation", {"https://@zoom.us/j/123456789"}, std::nullopt},

        // Teams meetings and threads.
        {"TeamsMeetingTwentyDigits",
         {"https://teams.microsoft.com/meet/12345678901234567890"},
         MeetingLink{"teams:meeting:12345678901234567890", "https://teams.microsoft.com/meet/12345678901234567890"}},
        {"TeamsMeetingTwentyOneDigits", {"https://teams.microsoft.com/meet/123456789012345678901"}, std::nullopt},
        {"TeamsMeetingFiveDigits", {"https://teams.microsoft.com/meet/12345"}, std::nullopt},
        {"TeamsThreadLastSegmentNotZero",
         {"https://teams.microsoft.com/l/meetup-join/19%3Ameeting_SYNTHETIC%40thread.v2/1"},
         std::nullopt},
        {"TeamsThreadWithoutPrefix",
         {"https://teams.microsoft.com/l/meetup-join/20%3Ameeting_SYNTHETIC%40thread.v2/0"},
         std::nullopt},
        {"TeamsThreadWrongSuffix",
         {"https://teams.microsoft.com/l/meetup-join/19%3Ameeting_SYNTHETIC%40thread.v3/0"},
         std::nullopt},
        {"TeamsThreadWithContext",
         {kTeamsThread + "?context=%7b%22Tid%22%7d"},
         MeetingLink{"teams:thread:19:meeting_SYNTHETIC@thread.v2", kTeamsThread + "?context=%7b%22Tid%22%7d"}},
        {"TeamsThreadEncodedTwice",
         {"https://teams.microsoft.com/l/meetup-join/19%253Ameeting_SYNTHETIC%2540thread.v2/0"},
         MeetingLink{"teams:thread:19:meeting_SYNTHETIC@thread.v2",
                     "https://teams.microsoft.com/l/meetup-join/19%253Ameeting_SYNTHETIC%2540thread.v2/0"}},
        {"TeamsOtherPath", {"https://teams.microsoft.com/l/channel/19%3Ax%40thread.v2/0"}, std::nullopt},

        // One key across texts; different meetings give nothing.
        {"SameZoomMeetingLastLinkWins",
         {"https://zoom.us/j/123456789", std::nullopt, "https://zoom.us/j/123456789?pwd=LATER"},
         zoomLink("https://zoom.us/j/123456789?pwd=LATER", "123456789")},
        {"MeetAndZoomInDifferentTexts", {kMeet, std::nullopt, "https://zoom.us/j/123456789"}, std::nullopt},
        {"UnrecognisedLinksAreIgnored", {"https://example.org/page " + kMeet}, kMeetLink},
        {"SixteenCandidatesAreSearched", {repeated("https://example.org ", 15) + kMeet}, kMeetLink},
        {"SeventeenInOneTextSpoilOthers", {kMeet, repeated("https://example.org ", 17)}, std::nullopt},
        {"CountIsPerText", {repeated("https://example.org ", 16), kMeet}, kMeetLink},
        {"TextAtTheLengthLimit", {kMeet + " " + std::string(16384 - kMeet.size() - 1, 'x')}, kMeetLink},
        {"LongTextSpoilsOtherTexts", {kMeet, std::nullopt, std::string(16385, 'x')}, std::nullopt},
        {"ThreeByteCharactersAtTheLimit", {kMeet + " " + repeated("\xE2\x82\xAC", 16384 - kMeet.size() - 1)}, kMeetLink},
        {"ThreeByteCharactersOverTheLimit", {kMeet + " " + repeated("\xE2\x82\xAC", 16384 - kMeet.size())}, std::nullopt},
        {"LengthCountsUTF16Units", {kMeet + " " + repeated("\xF0\x9F\x99\x82", 8192)}, std::nullopt},
        {"CandidateAtTheByteLimit",
         {zoomOfLength(2048) + "."},
         zoomLink(zoomOfLength(2048), "123456789")},
        {"CandidateOverTheByteLimit", {zoomOfLength(2049)}, std::nullopt},
        {"NonASCIIInLinkIsNoURL", {"https://zoom.us/j/123456789?pwd=\xC3\xA9"}, std::nullopt},
        {"BadPercentEscapeIsNoURL", {"https://zoom.us/j/123456789%zz"}, std::nullopt},
        {"NothingAtAll", {}, std::nullopt},
    };
}

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

void PrintTo(const MeetingLink& link, std::ostream* out) { *out << link.key << " " << link.url; }

namespace {

class MeetingLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(MeetingLinkTest, FindsTheOneMeeting) {
    const LinkCase& c = GetParam();
    EXPECT_EQ(meetingLinkIn(c.texts), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, MeetingLinkTest, ::testing::ValuesIn(linkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvantel::calendar
