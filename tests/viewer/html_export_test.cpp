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
