/*
 * Turns the command-line words into a CliOptions value and checks them. ArgumentReader walks the
 * words once. Each option goes to option(), which stores its value and notes in SeenOptions that
 * it appeared. Plain words are only gathered there, and arguments() judges them afterwards: either
 * as the detail command or as CLASS and NAME words for a query. The first error recorded stops the
 * walk and is the only message kept. parseClassList and hostProblem sit outside the anonymous
 * namespace and reuse the small validators, which all build on decimal() and splitAt().
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

constexpr std::string_view kDetailCommand = "detail";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetterOrDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A decimal number without sign within [0, max]; nothing otherwise.
std::optional<long long> decimal(std::string_view text, long long max) {
    // The 18-digit cap keeps every accepted string below the range of long long, so from_chars
    // cannot overflow and its result needs no check. Signs, blanks and an empty string all fail
    // the digit test.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), isDigit)) return std::nullopt;
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > max) return std::nullopt;
    return value;
}

// 1..45 written with one or two decimal digits; 0 otherwise.
int classNumberOf(std::string_view text) {
    // The length check rejects "003" although its value is in range. "03" is read as 3, and "0"
    // yields 0, which callers treat as invalid.
    if (text.size() > 2) return 0;
    const auto value = decimal(text, kClassCount);
    return value && *value >= 1 ? static_cast<int>(*value) : 0;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Always yields one more piece than there are separators and keeps empty pieces. "a..b" gives "a",
// "", "b", and an empty text gives one empty piece, which the validators then reject.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// Four decimal parts of 0..255, without leading zeros (which some resolvers read as octal).
bool validIpv4(std::string_view text) {
    const auto parts = splitAt(text, '.');
    // The size check comes first, so decimal() sees at most three digits. "01" fails the
    // leading-zero test while "0" passes, and "1.2.3" fails for having three parts.
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               return part.size() <= 3 && decimal(part, 255) && (part.size() == 1 || part[0] != '0');
           });
}

// Colon-separated groups of one to four hexadecimal digits; the last may be an
// IPv4 address (two groups) when ipv4Tail. Adds the groups to count.
bool ipv6Groups(std::string_view text, bool ipv4Tail, int& count) {
    // An empty side of "::" adds no groups, so "::1" and "fe80::" are accepted here.
    if (text.empty()) return true;
    const auto groups = splitAt(text, ':');
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string_view group = groups[i];
        if (ipv4Tail && i + 1 == groups.size() && group.find('.') != std::string_view::npos) {
            if (!validIpv4(group)) return false;
            count += 2;
        } else if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), isHexDigit)) {
            return false;
        } else {
            ++count;
        }
    }
    return true;
}

bool validIpv6(std::string_view text) {
    int count = 0;
    const std::size_t gap = text.find("::");
    // Without "::" exactly eight groups are needed. With it the two sides may total at most seven,
    // since "::" stands for at least one group. A second "::" is refused.
    if (gap == std::string_view::npos) return ipv6Groups(text, true, count) && count == 8;
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    return ipv6Groups(text.substr(0, gap), false, count) && ipv6Groups(text.substr(gap + 2), true, count) && count <= 7;
}

// Labels of letters, digits, "-" and "_" (not at either end of a label), 1 to 63
// bytes each, separated by dots; a final dot allowed.
bool validHostName(std::string_view name) {
    // One trailing dot is dropped before the 253-byte limit and the label split, so "example.com."
    // is judged as "example.com". A name of only "." ends up empty and fails.
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return false;
    const auto labels = splitAt(name, '.');
    return std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        return !label.empty() && label.size() <= 63 && isLetterOrDigit(label.front()) &&
               isLetterOrDigit(label.back()) && std::all_of(label.begin(), label.end(), [](char c) {
                   return isLetterOrDigit(c) || c == '-' || c == '_';
               });
    });
}

bool validPort(std::string_view port) {
    const auto value = decimal(port, 65535);
    // decimal() has already capped the value at 65535, so this refuses only zero, an empty port
    // and non-digits.
    return port.size() <= 5 && value && *value >= 1;
}

// Which options the command line used, to refuse those that do not apply.
struct SeenOptions {
    bool classes = false, namesFile = false, format = false, bom = false, output = false, delay = false,
         retries = false, html = false;
};

// options_ and seen_ are never reset, so each reader serves a single read().
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string_view>& args) : args_(args) {}

    CliOptions read() {
        std::vector<std::string_view> positional;
        bool optionsEnded = false;
        // The loop stops at the first recorded error; words after it are not examined.
        for (index_ = 0; index_ < args_.size() && options_.error.empty(); ++index_) {
            const std::string_view arg = args_[index_];
            // Everything after "--", a lone "-", and any word not starting with "-" is positional.
            // A NAME that starts with "-" therefore needs "--" before it.
            if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
                positional.push_back(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--help" || arg == "-h") {
                options_.command = CliCommand::help;
                return options_;
            } else if (arg == "--version") {
                options_.command = CliCommand::version;
                return options_;
            } else {
                option(arg);
            }
        }
        // Positional words are judged only after all options, because whether the first one is
        // CLASS depends on whether --class or --names-file appeared anywhere.
        if (options_.error.empty()) arguments(positional);
        return options_;
    }

  private:
    void fail(std::string message) {
        // Only the first message is kept, so a later check cannot hide the cause met first.
        if (options_.error.empty()) options_.error = std::move(message);
    }

    // The value of "--name value" or "--name=value" when arg is that option.
    std::optional<std::string_view> value(std::string_view arg, std::string_view name) {
        // The separate form always takes the next word, even one starting with "-". With no word
        // left it records an error and still returns an empty value, so callers take this branch.
        if (arg == name) {
            if (index_ + 1 >= args_.size()) {
                fail(std::string(name) + " needs a value");
                return std::string_view();
            }
            return args_[++index_];
        }
        // Only "--name=" matches here, so "--hostx" falls through to the unknown-option error.
        if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
            return arg.substr(name.size() + 1);
        return std::nullopt;
    }

    void option(std::string_view arg) {
        if (arg == "--json") {
            options_.format = OutputFormat::json;
            seen_.format = true;
        } else if (arg == "--bom") {
            options_.bom = seen_.bom = true;
        } else if (arg == "--html") {
            options_.html = seen_.html = true;
        } else if (const auto host = value(arg, "--host")) {
            // A missing value has already failed; stop before judging the empty host.
            if (!options_.error.empty()) return;
            const std::string problem = hostProblem(*host);
            if (!problem.empty()) fail("bad host \"" + std::string(*host) + "\": " + problem);
            options_.host = *host;
        } else if (const auto list = value(arg, "--class")) {
            std::string error;
            // A bad list yields no numbers and sets error. Otherwise the numbers join those of
            // earlier --class options without duplicates, in first-seen order.
            for (const int classNumber : parseClassList(*list, error)) {
                if (std::find(options_.classes.begin(), options_.classes.end(), classNumber) == options_.classes.end())
                    options_.classes.push_back(classNumber);
            }
            if (!error.empty()) fail(error);
            seen_.classes = true;
        } else if (const auto file = value(arg, "--names-file")) {
            // A missing value has already failed, so this message is kept only for an empty
            // "--names-file=".
            if (file->empty()) fail("--names-file needs a file name (or - for standard input)");
            options_.namesFile = *file;
            seen_.namesFile = true;
        } else if (const auto format = value(arg, "--format")) {
            setFormat(*format);
        } else if (const auto output = value(arg, "--output")) {
            if (output->empty()) fail("--output needs a file name");
            options_.outputPath = *output;
            seen_.output = true;
        } else if (const auto delay = value(arg, "--delay")) {
            // A bad value still stores 0, but the error set here ends the reading.
            const auto ms = decimal(*delay, kMaxDelay.count());
            if (!ms)
                fail("--delay must be a number of milliseconds from 0 to 3600000, not \"" + std::string(*delay) + "\"");
            options_.delay = std::chrono::milliseconds(ms.value_or(0));
            seen_.delay = true;
        } else if (const auto retries = value(arg, "--retries")) {
            const auto count = decimal(*retries, kMaxRetries);
            if (!count) fail("--retries must be a number from 0 to 10, not \"" + std::string(*retries) + "\"");
            options_.retries = static_cast<int>(count.value_or(0));
            seen_.retries = true;
        } else {
            fail("unknown option \"" + std::string(arg) + "\"");
        }
    }

    // Names match exactly and case-sensitively; "--json" reaches the same state through option().
    void setFormat(std::string_view name) {
        static constexpr std::pair<std::string_view, OutputFormat> kFormats[] = {{"tsv", OutputFormat::tsv},
                                                                                 {"json", OutputFormat::json},
                                                                                 {"jsonl", OutputFormat::jsonl},
                                                                                 {"csv", OutputFormat::csv},
                                                                                 {"xlsx", OutputFormat::xlsx}};
        seen_.format = true;
        for (const auto& [known, format] : kFormats) {
            if (name == known) {
                options_.format = format;
                return;
            }
        }
        fail("--format must be tsv, json, jsonl, csv or xlsx, not \"" + std::string(name) + "\"");
    }

    void arguments(const std::vector<std::string_view>& positional) {
        // The word detail is a command only when neither --class nor --names-file is given; with
        // either of them it is read as a NAME.
        if (!positional.empty() && positional[0] == kDetailCommand && !seen_.classes && !seen_.namesFile) {
            detail(positional);
            return;
        }
        if (seen_.html) return fail("--html applies to the detail command only");
        auto names = positional.begin();
        // Without --class the first word is CLASS: "7 foo bar" gives class 7 and names foo and
        // bar. With --class every word is a name.
        if (!seen_.classes) {
            if (positional.empty()) return fail(seen_.namesFile ? "missing CLASS" : "missing CLASS and NAME");
            const int classNumber = classNumberOf(positional[0]);
            if (classNumber == 0)
                return fail("CLASS must be a number from 1 to 45, not \"" + std::string(positional[0]) + "\"");
            options_.classes.push_back(classNumber);
            ++names;
        }
        options_.names.assign(names, positional.end());
        // Names may be absent only when a names file supplies them.
        if (options_.names.empty() && !seen_.namesFile) return fail("missing NAME");
        // These combination checks run last, so a missing CLASS or NAME is reported before them.
        if (options_.bom && options_.format != OutputFormat::csv) return fail("--bom applies to --format csv only");
        if (options_.format == OutputFormat::xlsx && options_.outputPath.empty())
            return fail("--format xlsx needs --output FILE");
    }

    void detail(const std::vector<std::string_view>& positional) {
        options_.command = CliCommand::detail;
        // Options that only shape query output are refused rather than ignored; --host and --html
        // pass this check.
        const std::pair<bool, std::string_view> queryOnly[] = {{seen_.format, "--format"},
                                                               {seen_.bom, "--bom"},
                                                               {seen_.output, "--output"},
                                                               {seen_.delay, "--delay"},
                                                               {seen_.retries, "--retries"}};
        for (const auto& [seen, name] : queryOnly) {
            if (seen) return fail(std::string(name) + " does not apply to the detail command");
        }
        // Expects exactly "detail NUMBER CLASS".
        if (positional.size() < 3) return fail("detail needs NUMBER and CLASS");
        if (positional.size() > 3) return fail("too many arguments");
        const std::string_view number = positional[1];
        // The number goes into the detail URL as it is: nothing that could change
        // the URL's meaning.
        if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) {
                return isLetterOrDigit(c) || c == '-' || c == '.' || c == '_';
            }))
            return fail("NUMBER must be letters and digits, not \"" + std::string(number) + "\"");
        options_.detailNumber = number;
        // As in the query path, "0", "00" or a three-digit word give 0 and are refused.
        options_.detailClass = classNumberOf(positional[2]);
        if (options_.detailClass == 0)
            fail("CLASS must be a number from 1 to 45, not \"" + std::string(positional[2]) + "\"");
    }

    // Only a reference is kept, so the vector passed to the constructor must outlive the reader.
    const std::vector<std::string_view>& args_;
    std::size_t index_ = 0;
    CliOptions options_;
    SeenOptions seen_;
};

}  // namespace

// Returns the classes in the order first named, without duplicates. On any bad item it sets error
// and returns an empty list, dropping the classes already gathered.
std::vector<int> parseClassList(std::string_view text, std::string& error) {
    std::vector<int> classes;
    const auto add = [&](int classNumber) {
        if (std::find(classes.begin(), classes.end(), classNumber) == classes.end()) classes.push_back(classNumber);
    };
    const auto bad = [&](std::string_view item, std::string_view why) {
        error = "bad class \"" + std::string(item) + "\" in --class \"" + std::string(text) + "\": " + std::string(why);
        return std::vector<int>();
    };
    for (const std::string_view rawItem : splitAt(text, ',')) {
        const std::string_view item = trimBlanks(rawItem);
        // Matches "all" in any letter case: OR-ing with 0x20 maps only 'A' and 'L' onto the
        // lower-case letters compared.
        if (item.size() == 3 &&
            std::equal(item.begin(), item.end(), "all", [](char a, char b) { return (a | 0x20) == b; })) {
            for (int c = 1; c <= kClassCount; ++c) add(c);
            continue;
        }
        // An item is one class or FIRST-LAST, with blanks allowed around either number. " 3 - 5"
        // gives 3, 4, 5 and "5-3" falls. "-3", the empty item in "1,,2", and "1-2-3" all give 0
        // and fail, the last because "2-3" is not a number.
        const std::size_t dash = item.find('-');
        const int first = classNumberOf(trimBlanks(item.substr(0, dash)));
        const int last = dash == std::string_view::npos ? first : classNumberOf(trimBlanks(item.substr(dash + 1)));
        if (first == 0 || last == 0) return bad(item, "classes are 1 to 45, a range is FIRST-LAST, or all");
        if (last < first) return bad(item, "a range must not fall");
        for (int c = first; c <= last; ++c) add(c);
    }
    return classes;
}

// Returns an empty string for an acceptable host, otherwise the reason. Accepts a host name, an
// IPv4 address or a bracketed IPv6 address, each with an optional ":PORT"; "[::1]:8080" splits
// into "::1" and port "8080".
std::string hostProblem(std::string_view host) {
    if (host.empty()) return "empty";
    std::string_view name = host;
    std::string_view port;
    bool hasPort = false;
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return "no \"]\" after the IPv6 address";
        if (!validIpv6(host.substr(1, close - 1))) return "not an IPv6 address";
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return "only \":PORT\" may follow \"]\"";
        hasPort = !rest.empty();
        port = hasPort ? rest.substr(1) : rest;
    } else {
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            // A second colon outside brackets means an unbracketed IPv6 address, whose last group
            // could not be told apart from a port.
            if (host.find(':', colon + 1) != std::string_view::npos) return "an IPv6 address goes in brackets";
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            hasPort = true;
        }
        // A name of only digits and dots is judged as IPv4, so "1.2.3" is reported as a bad
        // address rather than accepted as a host name.
        const bool numeric =
            !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isDigit(c) || c == '.'; });
        if (numeric ? !validIpv4(name) : !validHostName(name)) {
            return numeric ? "not an IPv4 address" : "not a host name";
        }
    }
    // A colon with nothing after it gives an empty port, which fails here.
    if (hasPort && !validPort(port)) return "the port must be a number from 1 to 65535";
    return {};
}

CliOptions parseCliArguments(const std::vector<std::string_view>& args) { return ArgumentReader(args).read(); }
