#pragma once
// Command line of trademark-query. Texts are UTF-8. Pure functions: any thread
// may call them.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// The forms of the command line, printed after an argument error.
inline constexpr std::string_view kCliUsage =
    "usage: trademark-query [OPTIONS] CLASS NAME...\n"
    "       trademark-query [OPTIONS] --class CLASSES (NAME... | --names-file FILE)\n"
    "       trademark-query [--host HOST[:PORT]] [--html] detail NUMBER CLASS\n"
    "Try 'trademark-query --help' for more.";

enum class CliCommand { query, detail, help, version };
enum class OutputFormat { tsv, json, jsonl, csv, xlsx };

inline constexpr int kClassCount = 45;
inline constexpr std::chrono::milliseconds kDefaultDelay{500};
inline constexpr std::chrono::milliseconds kMaxDelay{3'600'000};
inline constexpr int kDefaultRetries = 2;
inline constexpr int kMaxRetries = 10;

struct CliOptions {
    CliCommand command = CliCommand::query;
    std::string host;  // empty: the built-in service host

    // The query command: each name in each class.
    std::vector<int> classes;        // 1..45, in the order first given, each once
    std::vector<std::string> names;  // as given, unchecked
    std::string namesFile;           // "-" for standard input; empty when none
    OutputFormat format = OutputFormat::tsv;
    bool bom = false;
    std::string outputPath;  // empty: standard output
    std::chrono::milliseconds delay = kDefaultDelay;
    int retries = kDefaultRetries;

    // The detail command.
    std::string detailNumber;
    int detailClass = 0;
    bool html = false;

    std::string error;  // what is wrong with the arguments; empty when they are fine
};

// Reads the arguments after the program name. Options may come anywhere, as
// "--name value" or "--name=value"; "--" ends them, so a NAME may start with "-".
// Without --class the first argument is CLASS (the single-query form); with it,
// every argument is a NAME. "detail NUMBER CLASS" is the detail command. --help
// stops the reading where it stands (an error before it still counts). Any
// unknown option, missing or extra argument, bad value or option that does not
// apply sets error.
CliOptions parseCliArguments(const std::vector<std::string_view>& args);

// The classes of "3", "3,5,9-12" or "all" (any letter case), in the order given,
// each once; an item outside 1..45, an empty item or a falling range sets error.
std::vector<int> parseClassList(std::string_view text, std::string& error);

// Empty when host is a host name, an IPv4 address or a bracketed IPv6 address,
// optionally followed by ":" and a port from 1 to 65535; otherwise the reason.
std::string hostProblem(std::string_view host);
