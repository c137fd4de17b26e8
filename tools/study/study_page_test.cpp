// The page's escaping and links, and the readers of what the other
// programs leave: CSV, korvelin's console log and prep's JSON.

#include "study_page.h"

#include <gtest/gtest.h>

#include <cctype>

#include <set>
#include <string>

#include "json.h"

namespace korvelin::study {
namespace {

// The names of the elements the page opens: "<table" gives "table".
// (Scanned by hand: GCC 12's std::regex warns under the sanitizers.)
std::set<std::string> elementNames(const std::string& html) {
  std::set<std::string> names;
  for (std::size_t at = html.find('<'); at != std::string::npos;
       at = html.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end]))) {
      ++end;
    }
    if (end > at + 1) {
      names.insert(html.substr(at + 1, end - at - 1));
    }
  }
  return names;
}

// Every value of an href or src attribute.
std::set<std::string> linkTargets(const std::string& html) {
  std::set<std::string> targets;
  for (const std::string attribute : {" href=\"", " src=\""}) {
    for (std::size_t at = html.find(attribute); at != std::string::npos;
         at = html.find(attribute, at + 1)) {
      const std::size_t start = at + attribute.size();
      targets.insert(html.substr(start, html.find('"', start) - start));
    }
  }
  return targets;
}

TEST(EscapeHtmlTest, EscapesMarkupAndRepairsBytes) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case kCases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
      {"ΔS_M J·kg⁻¹", "ΔS_M J·kg⁻¹"},  // UTF-8 stays
      // A Latin-1 degree sign alone is no UTF-8: one replacement character.
      {"25\xB0" "C", "25\xEF\xBF\xBD" "C"},
      // Overlong "<" (C0 BC) and a surrogate (ED A0 80) are not UTF-8 either:
      // no byte of them may come through as markup.
      {"\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\x01\x1B[31mb\x7F", "a[31mb"},  // control characters dropped
      {"tab\there\nline", "tab\there\nline"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(escapeHtml(c.input), c.expected);
  }
}

TEST(FileUrlTest, KeepsTheLinkInsideTheFolder) {
  EXPECT_EQ(fileUrl("curves.svg"), "./curves.svg");
  // "#" and "?" would cut the name; ":" would make it a scheme; "%" must
  // not start an escape; a quote must not end the attribute.
  EXPECT_EQ(fileUrl("a b#1?.svg"), "./a%20b%231%3F.svg");
  EXPECT_EQ(fileUrl("javascript:x"), "./javascript%3Ax");
  EXPECT_EQ(fileUrl("50%\".dat"), "./50%25%22.dat");
}

StudyPage hostilePage() {
  StudyPage page;
  page.mass = "0.0123";
  page.fields = {"1", "2"};
  const std::string evil = "<img src=x onerror=alert(1)>\"'&.dat";
  page.sources.push_back(
      {evil, 76, "", {{"warning", "mass-missing", 0, "<b>no mass</b>"}}});
  page.sources.push_back({"gone.dat", 0, "No such <file>", {}});
  page.isotherms.push_back({"T300<x>.dat", "300.000000", 56, 56, evil,
                            "rising sweep 1 <script>"});
  page.conversionNotes = {"warning: <iframe>"};
  page.table =
      " T/B             1.00         2.00\r\n"
      " 301.250        1.729        3.427\r\n"
      " 303.750         .899       -4.000\r\n";
  page.figures = {{"B (T)", "peak (J·kg⁻¹·K⁻¹)", "T_peak (K)", "width"},
                  {"1", "1.729", "301.25", "</table>"},
                  {"2", "-4", "303.75", "exact"}};
  page.collective = {"transition order: <second>", "  left out: <x>"};
  page.korvelinPath = "/opt/<k>/korvelin";
  page.outputs = {{"KORVELIN.dat", "table", false},
                  {"curves.svg", "<plot>", true}};
  return page;
}

TEST(RenderPageTest, EscapesEveryTextFromFiles) {
  const std::string html = renderPage(hostilePage());
  // The only elements are the page's own: nothing from the texts above
  // opens a tag.
  const std::set<std::string> tags = elementNames(html);
  const std::set<std::string> allowed = {
      "html", "head", "meta", "title", "style", "body", "h1", "h2", "h3",
      "p", "nav", "a", "section", "table", "tr", "th", "td", "div", "span",
      "ul", "li", "small", "sub", "sup", "b", "br", "pre", "figure", "img",
      "figcaption", "footer", "details", "summary"};
  for (const std::string& t : tags) {
    EXPECT_TRUE(allowed.count(t)) << "unexpected element <" << t << ">";
  }
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;&quot;&#39;&amp;.dat"),
            std::string::npos);
  EXPECT_NE(html.find("not read: No such &lt;file&gt;"), std::string::npos);
  EXPECT_NE(html.find("transition order: &lt;second&gt;"), std::string::npos);
}

TEST(RenderPageTest, LinksOnlyFilesOfTheFolderAndAnchorsOfThePage) {
  const std::string html = renderPage(hostilePage());
  const std::set<std::string> targets = linkTargets(html);
  const std::set<std::string> expected = {
      // The page's own sections and the first export's row.
      "#sample", "#isotherms", "#table", "#figures", "#order", "#plots",
      "#files", "#source-1",
      // The outputs, the isotherm file and the files named in the text.
      "./KORVELIN.dat", "./curves.svg", "./T300%3Cx%3E.dat", "./console.log",
      "./figures.csv", "./summary.txt", "./exponent.csv", "./universal.csv"};
  EXPECT_EQ(targets, expected);
  EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from a network
}

TEST(RenderPageTest, MarksEachColumnsPeakByMagnitude) {
  const std::string html = renderPage(hostilePage());
  // 1 T peaks at 1.729 in the first row, 2 T at -4.000 (an inverse
  // effect larger than 3.427) in the second.
  EXPECT_NE(html.find("<td class=\"num peak\">1.729</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"num peak\">-4.000</td>"), std::string::npos);
  EXPECT_EQ(html.find("<td class=\"num peak\">3.427</td>"), std::string::npos);
  // The glance line takes the largest magnitude with its sign.
  EXPECT_NE(html.find("-4.000 J&middot;kg"), std::string::npos);
}

TEST(ParseCsvTest, ReadsQuotedFieldsAndBothLineEnds) {
  const auto records = parseCsv(
      "B (T),width\r\n"
      "1,\"lower bound, cold\"\n"
      "2,\"say \"\"exact\"\"\"\n"
      "3,\"two\nlines\"\n"
      "4,\n");
  const std::vector<std::vector<std::string>> expected = {
      {"B (T)", "width"},
      {"1", "lower bound, cold"},
      {"2", "say \"exact\""},
      {"3", "two\nlines"},
      {"4", ""}};
  EXPECT_EQ(records, expected);
}

TEST(ParseConsoleLogTest, TakesEachIsothermsCounts) {
  // korvelin's own lines, CR LF ended, the name padded to 50 characters;
  // the second file is empty (a misspelt name korvelin created).
  const std::string log =
      "Leyendo fichero: T270.01K.dat                                      \r\n"
      "Temperatura:      270.005300\r\n"
      "\r\n"
      "Pause - Please enter a blank line (to continue) or a DOS command.\r\n"
      "No puntos totales:          56\r\n"
      "     270.005300    0.000000E+00    0.000000E+00\r\n"
      "No de puntos para T =      270.005300          55\r\n"
      " Puntos ordenados por el campo\r\n"
      "Leyendo fichero: with blank.dat                                    \r\n"
      "Temperatura:      272.500000\r\n"
      "No puntos totales:           0\r\n"
      "No de puntos para T =      272.500000           1\r\n"
      " No temperaturas           2\r\n";
  const std::vector<Isotherm> isotherms = parseConsoleLog(log);
  ASSERT_EQ(isotherms.size(), 2u);
  EXPECT_EQ(isotherms[0].file, "T270.01K.dat");
  EXPECT_EQ(isotherms[0].temperature, "270.005300");
  EXPECT_EQ(isotherms[0].pointsRead, 56);
  EXPECT_EQ(isotherms[0].pointsKept, 55);
  EXPECT_EQ(isotherms[1].file, "with blank.dat");
  EXPECT_EQ(isotherms[1].pointsRead, 0);
  EXPECT_EQ(isotherms[1].pointsKept, 1);
}

TEST(JsonTest, ReadsWhatCheckWrites) {
  const Json json = Json::parse(
      " {\"files\":[{\"path\":\"a\\\\b\\\"c.dat\",\"rows\":76,\"mass\":null,"
      "\"findings\":[{\"severity\":\"warning\",\"line\":0,"
      "\"message\":\"x\\u0001\\u00b0\\ud83d\\ude00\\n\"}]}],"
      "\"unread\":[],\"problems\":0,\"warnings\":1.5e0,\"ok\":true} ");
  const Json& file = json["files"].items().at(0);
  EXPECT_EQ(file["path"].text(), "a\\b\"c.dat");
  EXPECT_EQ(file["rows"].number(), 76.0);
  EXPECT_TRUE(file["mass"].isNull());
  EXPECT_EQ(file["findings"].items().at(0)["message"].text(),
            "x\x01\xC2\xB0\xF0\x9F\x98\x80\n");
  EXPECT_EQ(json["warnings"].number(), 1.5);
  EXPECT_TRUE(json["ok"].flag());
  // Missing members and wrong kinds give the fallbacks, not a throw.
  EXPECT_TRUE(json["nothing"]["deeper"].isNull());
  EXPECT_TRUE(json["files"]["path"].isNull());
  EXPECT_TRUE(json["problems"].items().empty());
  EXPECT_EQ(json["files"].text("none"), "none");
}

TEST(JsonTest, RefusesWhatIsNotJson) {
  const char* const kBad[] = {
      "",  "{",     "{\"a\" 1}",   "[1,]",   "[01]",   "[1.]",   "[.5]",
      "+1", "\"a",  "\"\\x\"",     "\"\\u12\"", "[1] 2", "nul",
      "\"tab\tinside\"",  // control characters must be escaped
      "{\"a\":1,}",
  };
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)Json::parse(bad), std::runtime_error);
  }
  // Nesting deep enough to exhaust the stack is refused, not followed.
  EXPECT_THROW((void)Json::parse(std::string(100000, '[')),
               std::runtime_error);
}

}  // namespace
}  // namespace korvelin::study
