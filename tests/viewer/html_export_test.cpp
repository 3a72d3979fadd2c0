// The web page made from a shown screen.
#include <gtest/gtest.h>

#include <string>

#include "viewer/display_file.h"
#include "viewer/html_export.h"

namespace {

std::string page(const std::string& file, bool ice = false, const std::string& title = "Chart") {
    return viewer::htmlPage(viewer::parseDisplayFile(file), ice, title);
}

// What stands between <pre> and </pre>.
std::string preContent(const std::string& html) {
    std::size_t begin = html.find("<pre>");
    std::size_t end = html.find("</pre>");
    if (begin == std::string::npos || end == std::string::npos) return "(no pre)";
    return html.substr(begin + 5, end - begin - 5);
}

// The page declares UTF-8, so its title is made valid UTF-8: every
// ill-formed sequence is one U+FFFD, and control characters go.
TEST(HtmlPage, TitleIsValidUtf8WithoutControls) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string given;
        std::string title;
    } cases[] = {
        {"Top uploaders \xC2\xBA \xE2\x95\x90 \xF0\x9F\x98\x80", "Top uploaders \xC2\xBA \xE2\x95\x90 \xF0\x9F\x98\x80"},
        {"\xFF\xFE" "A", fffd + fffd + "A"},                  // bytes that start no sequence
        {"\x1B]2;owned\x07" "B\x7F", "]2;ownedB"},             // C0 and DEL dropped
        {"tab\tline\r\nend", "tablineend"},
        {"C1 \xC2\x85\xC2\x9B" "x", "C1 x"},                  // NEL, CSI
        {"\xC3" "A", fffd + "A"},                             // a lead byte without its continuation
        {"\xE2\x95", fffd},                                   // cut at the end: one unit
        {"\xC0\xAF\xE0\x80\xAF", fffd + fffd + fffd + fffd + fffd},  // overlong forms
        {"\xED\xA0\x80", fffd + fffd + fffd},                 // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},      // above U+10FFFF
        {"\xF0\x9F\x98" "Z", fffd + "Z"},                     // three of four bytes
        {"\x80\xBF", fffd + fffd},                            // stray continuation bytes
        {std::string("a\0b", 3), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        EXPECT_EQ(viewer::pageTitle(c.given), c.title);
        std::string html = page("@X07A", false, c.given);
        EXPECT_NE(html.find("<title>" + c.title + "</title>"), std::string::npos) << html.substr(0, 200);
    }
    // A file name is read as code page 437, its control bytes dropped.
    EXPECT_EQ(viewer::fileNameTitle("talrow.pcb"), "talrow.pcb");
    EXPECT_EQ(viewer::fileNameTitle("W\x94" "CHE\x1B[2J\x07\x7F.PCB"), "W\xC3\xB6" "CHE[2J.PCB");
    EXPECT_EQ(viewer::fileNameTitle("\xFF\xFE\xB0"), "\xC2\xA0\xE2\x96\xA0\xE2\x96\x91");
}

TEST(HtmlPage, DeclaresItselfAndNeedsNothingElse) {
    std::string html = page("@X1FA", false, "Top <uploaders> & \"friends\"");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_NE(html.find("<title>Top &lt;uploaders&gt; &amp; &quot;friends&quot;</title>"), std::string::npos);
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "http"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
    EXPECT_NE(html.find("monospace"), std::string::npos);
    EXPECT_NE(html.find("@media (prefers-reduced-motion:reduce){.k{animation:none}}"), std::string::npos);
    // The body holds the <pre> alone, so its text is the chart's.
    EXPECT_NE(html.find("<body><pre>\n"), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 20), "</pre></body></html>");
}

TEST(HtmlPage, RunsOfOneAttributeAreSpans) {
    EXPECT_EQ(preContent(page("@X1FAB@X1FC@X9ED\r\n\r\n@X07E")),
              "\n<span class=\"ff b1\">ABC</span><span class=\"fe b1 k\">D</span>\n\n"
              "<span class=\"f7 b0\">E</span>\n");
    // iCE colours: bit 7 is the bright half of the background, nothing blinks.
    EXPECT_EQ(preContent(page("@X9ED", true)), "\n<span class=\"fe b9\">D</span>\n");
    EXPECT_EQ(preContent(page("@CLS@")), "\n");
}

TEST(HtmlPage, ColourClassesAreTheVgaPalette) {
    std::string html = page("A");
    EXPECT_NE(html.find(".f0{color:#000000}.b0{background:#000000}"), std::string::npos);
    EXPECT_NE(html.find(".f6{color:#aa5500}.b6{background:#aa5500}"), std::string::npos);
    EXPECT_NE(html.find(".f9{color:#5555ff}.b9{background:#5555ff}"), std::string::npos);
    EXPECT_NE(html.find(".ff{color:#ffffff}.bf{background:#ffffff}"), std::string::npos);
}

TEST(HtmlPage, EveryByteIsTextNeverMarkup) {
    std::string content = preContent(page("<b>&amp;</b> \"'\x1B[2J\x01\xDD\xA7"));
    EXPECT_EQ(content,
              "\n<span class=\"f7 b0\">&lt;b&gt;&amp;amp;&lt;/b&gt; &quot;&#39;\u2190[2J\u263a\u258c\u00ba</span>\n");
}

}  // namespace
