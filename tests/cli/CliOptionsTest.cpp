/*
 * Tests parseCliArguments, parseClassList and hostProblem directly, with no process or network.
 * Problems come back as an error string rather than an exception, so each table pairs an input
 * with the fields or the exact message expected. Option order, the "--" separator, defaults,
 * class-list syntax and host validation are each checked case by case.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"

namespace {

using namespace std::chrono_literals;

// Inclusive at both ends, so range(1, 45) gives all 45 classes; first greater than last gives an
// empty list.
std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int c = first; c <= last; ++c) out.push_back(c);
    return out;
}

// Options may come before or after the positionals, but after "--" every argument is positional,
// so "-dash" and "--json" become names. CLASS may carry a leading zero ("07" is 7). With --class,
// every positional is a name, and repeated classes keep only their first position: "5" then "3,5"
// gives {5, 3}.
TEST(CliOptionsTest, AcceptsTheQueryForms) {
    const struct {
        std::vector<std::string_view> args;
        std::vector<int> classes;
        std::vector<std::string> names;
        // Defaults let the short cases leave out the host and format they do not set.
        std::string host = "";
        OutputFormat format = OutputFormat::tsv;
    } cases[] = {
        // The single-query form, and several names after its CLASS.
        {{"1", "ab1"}, {1}, {"ab1"}},
        {{"45", "商标"}, {45}, {"商标"}},
        {{"07", "x"}, {7}, {"x"}},
        {{"7", "a", "b"}, {7}, {"a", "b"}},
        {{"9", ""}, {9}, {""}},
        {{"9", "--", "-dash"}, {9}, {"-dash"}},
        {{"--", "9", "--json"}, {9}, {"--json"}, "", OutputFormat::tsv},
        {{"9", "-"}, {9}, {"-"}},
        {{"--json", "3", "a b"}, {3}, {"a b"}, "", OutputFormat::json},
        {{"3", "a", "--json"}, {3}, {"a"}, "", OutputFormat::json},
        {{"--host", "example.test:8080", "9", "n"}, {9}, {"n"}, "example.test:8080"},
        {{"--host=127.0.0.1:1", "9", "n"}, {9}, {"n"}, "127.0.0.1:1"},
        {{"--host", "[::1]:80", "9", "n"}, {9}, {"n"}, "[::1]:80"},
        // With --class every argument is a name, "detail" too.
        {{"--class", "3,5,9-12", "vorn"}, {3, 5, 9, 10, 11, 12}, {"vorn"}},
        {{"--class=all", "7", "x"}, range(1, 45), {"7", "x"}},
        {{"--class", "5", "--class", "3,5", "detail"}, {5, 3}, {"detail"}},
        {{"--class", "2", "--format", "jsonl", "n"}, {2}, {"n"}, "", OutputFormat::jsonl},
        {{"--format=csv", "--bom", "2", "n"}, {2}, {"n"}, "", OutputFormat::csv},
        {{"--format", "xlsx", "--output", "out.xlsx", "2", "n"}, {2}, {"n"}, "", OutputFormat::xlsx},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions options = parseCliArguments(c.args);
        EXPECT_EQ(options.error, "");
        EXPECT_EQ(options.command, CliCommand::query);
        EXPECT_EQ(options.classes, c.classes);
        EXPECT_EQ(options.names, c.names);
        EXPECT_EQ(options.host, c.host);
        EXPECT_EQ(options.format, c.format);
    }

    // Defaults when no option is given: 500 ms between requests, 2 retries, no output file and no
    // byte-order mark.
    const CliOptions defaults = parseCliArguments({"3", "n"});
    EXPECT_EQ(defaults.delay, 500ms);
    EXPECT_EQ(defaults.retries, 2);
    EXPECT_EQ(defaults.outputPath, "");
    EXPECT_FALSE(defaults.bom);

    // --names-file with --class makes a complete query without any name argument; "-" is kept as
    // given.
    const CliOptions file = parseCliArguments({"--class", "all", "--names-file", "-", "--delay", "0", "--retries=10"});
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.namesFile, "-");
    EXPECT_TRUE(file.names.empty());
    EXPECT_EQ(file.delay, 0ms);
    EXPECT_EQ(file.retries, 10);
    // When names come from a file, the lone positional is read as the CLASS.
    EXPECT_EQ(parseCliArguments({"--names-file", "n.txt", "4"}).classes, std::vector<int>{4});
}

TEST(CliOptionsTest, AcceptsTheDetailCommandHelpAndVersion) {
    // --html after the detail positionals is still taken as an option, and --host applies to
    // detail as it does to queries.
    const CliOptions detail = parseCliArguments({"--host", "h:81", "detail", "38793636", "3", "--html"});
    EXPECT_EQ(detail.error, "");
    EXPECT_EQ(detail.command, CliCommand::detail);
    EXPECT_EQ(detail.detailNumber, "38793636");
    EXPECT_EQ(detail.detailClass, 3);
    EXPECT_TRUE(detail.html);
    EXPECT_EQ(detail.host, "h:81");

    EXPECT_EQ(parseCliArguments({"--help"}).command, CliCommand::help);
    // Help and version win over an unknown option that follows them.
    EXPECT_EQ(parseCliArguments({"--json", "-h", "--bogus"}).command, CliCommand::help);
    EXPECT_EQ(parseCliArguments({"--version", "--bogus"}).command, CliCommand::version);
    // An error before --help still counts.
    EXPECT_EQ(parseCliArguments({"--bogus", "--help"}).error, "unknown option \"--bogus\"");
}

TEST(CliOptionsTest, RejectsBadArgumentsWithAReason) {
    // Each message quotes the offending text. "007" is rejected although "07" is accepted, and
    // "-1" is read as an option rather than a class. A detail NUMBER with characters other than
    // letters and digits, such as "&" and "=", is refused. Query-only options such as --format and
    // --delay are errors with the detail command.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{}, "missing CLASS and NAME"},
        {{"7"}, "missing NAME"},
        {{"--names-file", "f"}, "missing CLASS"},
        {{"--class", "7"}, "missing NAME"},
        {{"0", "x"}, "CLASS must be a number from 1 to 45, not \"0\""},
        {{"46", "x"}, "CLASS must be a number from 1 to 45, not \"46\""},
        {{"007", "y"}, "CLASS must be a number from 1 to 45, not \"007\""},
        {{"", "y"}, "CLASS must be a number from 1 to 45, not \"\""},
        {{"-1", "y"}, "unknown option \"-1\""},
        {{"--JSON", "7", "x"}, "unknown option \"--JSON\""},
        {{"7", "x", "--host"}, "--host needs a value"},
        {{"--host", "", "7", "x"}, "bad host \"\": empty"},
        {{"--host", "127.0.0.1:99999", "7", "x"},
         "bad host \"127.0.0.1:99999\": the port must be a number from 1 to 65535"},
        {{"--class", "3-", "x"},
         "bad class \"3-\" in --class \"3-\": classes are 1 to 45, a range is FIRST-LAST, or all"},
        {{"--names-file=", "3"}, "--names-file needs a file name (or - for standard input)"},
        {{"--format", "xml", "3", "x"}, "--format must be tsv, json, jsonl, csv or xlsx, not \"xml\""},
        {{"--format", "xlsx", "3", "x"}, "--format xlsx needs --output FILE"},
        {{"--bom", "3", "x"}, "--bom applies to --format csv only"},
        {{"--output", "", "3", "x"}, "--output needs a file name"},
        {{"--delay", "-1", "3", "x"}, "--delay must be a number of milliseconds from 0 to 3600000, not \"-1\""},
        {{"--delay", "3600001", "3", "x"},
         "--delay must be a number of milliseconds from 0 to 3600000, not \"3600001\""},
        {{"--delay", "1.5", "3", "x"}, "--delay must be a number of milliseconds from 0 to 3600000, not \"1.5\""},
        {{"--retries", "11", "3", "x"}, "--retries must be a number from 0 to 10, not \"11\""},
        {{"--html", "3", "x"}, "--html applies to the detail command only"},
        {{"detail", "1"}, "detail needs NUMBER and CLASS"},
        {{"detail", "1", "3", "4"}, "too many arguments"},
        {{"detail", "1", "46"}, "CLASS must be a number from 1 to 45, not \"46\""},
        {{"detail", "1&type=9", "3"}, "NUMBER must be letters and digits, not \"1&type=9\""},
        {{"--format", "csv", "detail", "1", "3"}, "--format does not apply to the detail command"},
        {{"--delay", "0", "detail", "1", "3"}, "--delay does not apply to the detail command"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(parseCliArguments(args).error, error);
    }
}

TEST(CliOptionsTest, ClassLists) {
    // "all" ignores case and swallows the other items, spaces around items and dashes are ignored,
    // and duplicates keep their first position: "5,3,5,4-6" gives 5, 3, 4, 6.
    const std::pair<std::string_view, std::vector<int>> good[] = {
        {"3", {3}},
        {"3,5,9-12", {3, 5, 9, 10, 11, 12}},
        {"all", range(1, 45)},
        {"ALL", range(1, 45)},
        {"5,3,5,4-6", {5, 3, 4, 6}},
        {" 3 , 4 - 5 ", {3, 4, 5}},
        {"45-45", {45}},
        {"all,9", range(1, 45)},
    };
    for (const auto& [text, classes] : good) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_EQ(parseClassList(text, error), classes);
        EXPECT_EQ(error, "");
    }
    // Empty lists or items, reversed or open ranges, an extra dash, values outside 1 to 45 and
    // other separators all give an empty list and a "bad class " message.
    for (const std::string_view bad : {"", "0", "46", "12-9", "3,", ",3", "a", "3-", "-3", "1-2-3", "1-46", "3;4"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_TRUE(parseClassList(bad, error).empty());
        EXPECT_TRUE(error.starts_with("bad class ")) << error;
    }
}

TEST(CliOptionsTest, HostsMustBeNamesOrAddressesWithAPortInRange) {
    // Names may end in a dot, contain underscores and start a label with a digit; IPv6 goes in
    // brackets, with an optional port after the closing bracket.
    for (const std::string_view good :
         {"localhost", "example.test", "example.test.", "a-b.c_d.x1", "127.0.0.1", "127.0.0.1:1", "h:65535", "[::1]",
          "[::1]:8080", "[1:2:3:4:5:6:7:8]", "[::ffff:1.2.3.4]", "[fe80::]", "1abc.test"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(hostProblem(good), "");
    }
    // Everything after the colon is read as the port, so "h:80/path" fails as a bad port.
    // All-digit dotted text is checked as IPv4, which rejects leading zeros, and zone suffixes are
    // not accepted inside the brackets.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"h:0", "the port must be a number from 1 to 65535"},
        {"h:65536", "the port must be a number from 1 to 65535"},
        {"h:", "the port must be a number from 1 to 65535"},
        {"h:+80", "the port must be a number from 1 to 65535"},
        {"[::1]:", "the port must be a number from 1 to 65535"},
        {"1.2.3.256", "not an IPv4 address"},
        {"1.2.3", "not an IPv4 address"},
        {"01.2.3.4", "not an IPv4 address"},
        {"::1", "an IPv6 address goes in brackets"},
        {"[::1", "no \"]\" after the IPv6 address"},
        {"[::1]x", "only \":PORT\" may follow \"]\""},
        {"[1:2:3:4:5:6:7:8:9]", "not an IPv6 address"},
        {"[1::2::3]", "not an IPv6 address"},
        {"[12345::]", "not an IPv6 address"},
        {"[fe80::1%25eth0]", "not an IPv6 address"},
        {"[example.test]", "not an IPv6 address"},
        {"a..b", "not a host name"},
        {"-a.b", "not a host name"},
        {"a-.b", "not a host name"},
        {"a b", "not a host name"},
        {"a/b", "not a host name"},
        {"user@h", "not a host name"},
        {"h:80/path", "the port must be a number from 1 to 65535"},
        {"商标.test", "not a host name"},
    };
    for (const auto& [host, problem] : bad) {
        SCOPED_TRACE(host);
        EXPECT_EQ(hostProblem(host), problem);
    }
}

}  // namespace
