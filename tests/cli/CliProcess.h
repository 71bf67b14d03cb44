#pragma once
// trademark-query as a child process, with its cookie store in a test folder.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "demo_fixture/Process.h"

// Entries for the demo service (class, number, name, applicant, date, status):
// Latin and Chinese names, cells with TAB, backslash, line break and quotes, and
// names that are pattern syntax for the parser's later stages.
inline constexpr std::string_view kCliTestData =
    "7\t501\tRavel Amber\tAmber Works\t2011-01-01\t已注册\n"
    "7\t502\tamber\t琥珀示例有限公司\t2012-02-02\t申请中\n"
    "7\t503\t琥珀光\t琥珀光示例有限公司\t\t\n"
    "7\t506\tTab\\tCell\tBack\\\\slash\\nNext \"line\"\t\t\n"
    "8\t504\tAmber\tOther class\t\t\n"
    "16\t801\tX%41Y Paper\tPercent Firm\t\t\n"
    "20\t601\tKalo (Studio\tParen Firm\t\t\n"
    "21\t701\tQ+Verd\tPlus Firm\t\t\n"
    "21\t702\tZil.Marko\tDot Firm\t\t\n"
    "30\t901\tSana & Rel\tAmp Firm\t\t\n";

// Runs the program against host (--host first) with XDG_DATA_HOME in folder.
inline ProcessResult runTrademarkQuery(const std::string& host, std::vector<std::string> args,
                                       const std::filesystem::path& folder) {
    if (!host.empty()) args.insert(args.begin(), {"--host", host});
    return runProcess(TRADEMARK_QUERY_PATH, args, {{"XDG_DATA_HOME", (folder / "data").string()}});
}

inline void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The lines of the text, each without its LF (a last line without LF counts too).
inline std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}
