// trademark-query: looks trademark names up in classes of the trademark service
// and writes the rows found as UTF-8; prints a trademark's detail page. The
// system's messages go to standard error.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform.h"
#include "ServiceQueries.h"
#include "Utf8.h"
#include "buildinfo/ServiceHost.h"
#include "buildinfo/Version.h"
#include "cli/Batch.h"
#include "cli/CliOptions.h"
#include "cli/DetailPage.h"
#include "cli/Progress.h"
#include "cli/QueryNames.h"
#include "cli/RowOutput.h"
#include "cli/XlsxOutput.h"

namespace {

// Prefix of every error line on standard error.
constexpr std::string_view kProgram = "trademark-query: ";

// The busy label's text, shown on a terminal while a single query runs.
constexpr std::string_view kBusyText = "正在查询.....请稍后";

std::string helpText() {
    // Takes the usage text without its last line feed and anything after it; the raw string then
    // opens with a blank line.
    return std::string(kCliUsage.substr(0, kCliUsage.rfind('\n'))) + R"(

Looks trademark names up in classes of the trademark service, through the same
query engine as the desktop program, and writes the rows found as UTF-8. Each
name is queried in each class, one query after another, in one process.

Queries:
  CLASS                the class of the single-query form CLASS NAME..., 1 to 45
  --class CLASSES      the classes, as 3, 3,5,9-12 or all; every argument is a NAME
  --names-file FILE    names from a UTF-8 file, one a line, blank lines skipped;
                       - reads standard input
  --delay MS           pause between requests in milliseconds (default 500); use 0
                       only against a local service
  --retries N          repeat a failed query up to N times (default 2), waiting
                       2, 4, 8... times the delay first; a query without hits is
                       never repeated
  --host HOST[:PORT]   ask this host instead of )" +
           std::string(kServiceHost) + R"(: a host name, an IPv4
                       address or a bracketed IPv6 address, port 1 to 65535

Output:
  --format FORMAT      tsv (the default), json, jsonl, csv or xlsx
  --json               the same as --format json
  --bom                csv only: begin with the UTF-8 byte-order mark that some
                       spreadsheet programs need
  --output FILE        write there instead of standard output (xlsx needs it)
A single query writes number, name, applicant and class per row (TAB-separated,
a TAB, CR, LF or backslash in a cell as \t, \r, \n, \\), as before. Several
queries write query, class, number, name and applicant per row: tsv with a header
line, json as one array, jsonl one object a line as each query ends, csv after
RFC 4180 with a header record, xlsx as a workbook with a sheet of rows and a
sheet of the per-query summary. When no query was answered nothing is written.

After several queries standard error gets one line per query: name, class, the
hits or "failed", and the messages the query showed. On a terminal a progress
bar runs meanwhile. Ctrl-C stops after the running query, writes what was
collected and exits with 130; a second Ctrl-C ends the program at once.

Detail pages:
  detail NUMBER CLASS  print the text of a trademark's detail page
  --html               print the page itself, as UTF-8, instead

Exit status:
  0    rows were listed (detail: the page was printed)
  1    the service answered, without a hit
  2    bad arguments, or an output that cannot be written
  3    a query failed: the service could not be reached or answered with an error
  130  stopped by Ctrl-C

Examples:
  trademark-query 3 vorn
  trademark-query --class all --format csv --bom --output vorn.csv vorn
  trademark-query --class 3,5,9 --names-file names.txt --format xlsx --output names.xlsx
  trademark-query detail 38793636 3

Other options: --help, --version.
)";
}

// Both error kinds end with the bad-arguments status, 2 per the help text; only argument errors
// repeat the usage.
int argumentError(std::string_view message) {
    std::cerr << kProgram << message << '\n' << kCliUsage << '\n';
    return kExitBadArguments;
}

int outputError(std::string_view message) {
    std::cerr << kProgram << message << '\n';
    return kExitBadArguments;
}

// Standard error for a single query: one line per message, and on a terminal the
// busy text on a line of its own that later output overwrites.
class BusyReporter {
  public:
    explicit BusyReporter(bool terminal) : terminal_(terminal) {}

    void message(std::string_view utf8) {
        // The busy label is erased before the message and put back after it, so the message gets a
        // clean line and the label sits below it.
        const bool wasShown = shown_;
        setBusy(false);
        std::cerr << utf8 << '\n';
        setBusy(wasShown);
    }

    void setBusy(bool busy) {
        // Off a terminal, or when the state does not change, nothing is written, so repeated busy
        // calls produce no output.
        if (!terminal_ || busy == shown_) return;
        // Going idle returns to the start of the line and erases the label.
        std::cerr << (busy ? std::string(kBusyText) : std::string("\r\033[K")) << std::flush;
        shown_ = busy;
    }

  private:
    bool terminal_;
    bool shown_ = false;
};

// The whole content of a file (or of standard input for "-"), or nothing.
std::optional<std::string> readWhole(const std::string& path) {
    if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::ifstream file(pathFromUtf8(path), std::ios::binary);
    if (!file) return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // bad() after reading marks a read error; reaching the end alone only sets eof and fail.
    if (file.bad()) return std::nullopt;
    return content;
}

// The names of the arguments and of the names file, each checked; sets error
// when one cannot be sent as it is.
std::vector<std::string> collectNames(const CliOptions& options, std::string& error) {
    std::vector<std::string> names;
    // Argument names come before file names, and the first bad name stops collection with that
    // name's problem.
    for (const std::string& name : options.names) {
        if (const std::string problem = nameProblem(name); !problem.empty()) {
            error = problem;
            return {};
        }
        names.push_back(name);
    }
    if (options.namesFile.empty()) return names;
    const std::string fileName = options.namesFile == "-" ? "standard input" : options.namesFile;
    const std::optional<std::string> content = readWhole(options.namesFile);
    if (!content) {
        error = "cannot read the names file " + fileName;
        return {};
    }
    const std::vector<NameLine> lines = readNameLines(*content);
    // An empty file with no argument names is an error. The loop then has nothing to add, and the
    // empty list is returned along with the error.
    if (lines.empty() && names.empty()) error = "no names in " + fileName;
    for (const NameLine& line : lines) {
        if (const std::string problem = nameProblem(line.name); !problem.empty()) {
            // Line numbers count blank lines too, so they match the file as an editor shows it.
            error = fileName + ", line " + std::to_string(line.line) + ": " + problem;
            return {};
        }
        names.push_back(line.name);
    }
    return names;
}

// Empty when the file can be written (it is left as it was); otherwise why not.
std::string outputProblem(const std::string& path) {
    const std::filesystem::path file = pathFromUtf8(path);
    std::error_code error;
    // A failed status check counts as neither a folder nor an existing file; the probe open below
    // then decides.
    if (std::filesystem::is_directory(file, error)) return path + " is a folder";
    const bool existed = std::filesystem::exists(file, error);
    // Appending opens the file without truncating it, so an existing file keeps its content. A
    // file that the probe created is removed again.
    std::ofstream probe(file, std::ios::binary | std::ios::app);
    if (!probe) return "cannot write " + path;
    probe.close();
    if (!existed) std::filesystem::remove(file, error);
    return {};
}

// Where the rows go: standard output or a file, opened when first written to.
class Output {
  public:
    explicit Output(std::string path) : path_(std::move(path)) {}

    // False when the bytes could not be written.
    bool write(std::string_view bytes) {
        std::ostream& out = stream();
        out << bytes << std::flush;
        return static_cast<bool>(out);
    }

    bool close() {
        // A file that was never opened counts as closed without error, which is always the case
        // for standard output.
        if (!file_.is_open()) return true;
        file_.close();
        return !file_.fail();
    }

    const std::string& path() const { return path_; }

  private:
    std::ostream& stream() {
        if (path_.empty()) return std::cout;
        // The file is truncated only at the first write. Output therefore never touches a file it
        // does not write to, such as in an xlsx run, where writeXlsx writes the path itself.
        if (!file_.is_open()) file_.open(pathFromUtf8(path_), std::ios::binary | std::ios::trunc);
        return file_;
    }

    std::string path_;
    std::ofstream file_;
};

bool anyAnswered(const std::vector<QueryResult>& results) {
    return std::any_of(results.begin(), results.end(), [](const QueryResult& r) { return !r.failed; });
}

// Writes the rows of the whole run in a format other than jsonl.
int writeRows(const CliOptions& options, const std::vector<QueryResult>& results, bool single, Output& output) {
    std::string content;
    switch (options.format) {
        case OutputFormat::tsv:
            // A single query keeps the four-column row form; a batch writes the flattened rows
            // with their header.
            content = single ? formatTsv(results.front().rows) : formatBatchTsv(results);
            break;
        case OutputFormat::json:
            content = single ? formatJson(results.front().rows) : formatBatchJson(results);
            break;
        case OutputFormat::csv:
            // CSV always takes the batch form, for one query or many.
            content = formatCsv(results, options.bom);
            break;
        case OutputFormat::xlsx: {
            std::vector<std::string> warnings;
            // The workbook goes straight to the output path, not through Output. Its warnings are
            // printed before the status is decided.
            const std::string error = writeXlsx(options.outputPath, results, warnings);
            for (const std::string& warning : warnings) std::cerr << kProgram << warning << '\n';
            return error.empty() ? 0 : outputError("cannot write " + options.outputPath + ": " + error);
        }
        case OutputFormat::jsonl:
            // jsonl rows were already written as each query ended.
            return 0;
    }
    if (!output.write(content) || !output.close()) {
        return outputError("cannot write " + (output.path().empty() ? std::string("the output") : output.path()));
    }
    return 0;
}

int runQueries(const CliOptions& options) {
    std::string error;
    const std::vector<std::string> names = collectNames(options, error);
    if (!error.empty()) return argumentError(error);
    if (!options.outputPath.empty()) {
        // The output is checked before any query runs, so an unwritable path costs no requests.
        if (const std::string problem = outputProblem(options.outputPath); !problem.empty())
            return outputError(problem);
    }
    const std::vector<BatchQuery> queries = batchQueries(names, options.classes);
    // Exactly one query takes the single-query forms of messages and output; anything else is a
    // batch.
    const bool single = queries.size() == 1;
    const bool terminal = isTerminal(StandardStream::error);
    // Ctrl-C is caught before the first query, so a first press lets the running query end and
    // still writes what was collected.
    catchInterrupt();

    // A single query shows its messages as they come, as the window does; a
    // batch keeps them for its summary and shows a progress bar instead.
    BusyReporter busy(terminal && single);
    std::optional<ProgressDisplay> progress;
    if (terminal && !single) {
        // The progress bar goes to standard error, sized to the terminal's columns. It uses the
        // steady clock, so wall-clock changes do not skew the time left.
        progress.emplace(std::cerr, queries.size(), terminalColumns(), [] { return std::chrono::steady_clock::now(); });
        progress->show();
    }
    ServiceQueries service(
        options.host.empty() ? std::string(kServiceHost) : options.host,
        [&](const std::string& message) {
            // A batch's messages are not printed here; they reach standard error through
            // formatSummary.
            if (single) busy.message(message);
        },
        [&](bool shown) { busy.setBusy(shown); });

    Output output(options.outputPath);
    bool outputFailed = false;
    const auto onQueryEnd = [&](const QueryResult& result, std::size_t) {
        if (progress) progress->queryEnded(result);
        // Only answered queries are streamed, and after one failed write no more writes are
        // attempted.
        if (options.format == OutputFormat::jsonl && !result.failed && !outputFailed)
            outputFailed = !output.write(formatJsonLines(result));
    };
    // A single query's failure message has just been shown; saying that it is
    // tried again keeps the next one from reading as a second failure. A batch
    // lists the attempts in its summary.
    const auto announceRetry = [&](const BatchQuery&, int attempt, std::chrono::milliseconds pause) {
        if (!single) return;
        // The total shown is the first try plus options.retries, so with 2 retries it reads "of
        // 3".
        busy.message(std::string(kProgram) + "trying again in " + std::to_string(pause.count()) + " ms (attempt " +
                     std::to_string(attempt) + " of " + std::to_string(options.retries + 1) + ")");
    };
    // The batch runner receives the service query, the interruptible pause, the interrupt check
    // and the retry notice as functions.
    const BatchSeams seams{[&](const BatchQuery& query) { return service.run(query); }, pauseUnlessInterrupted,
                           interruptRequested, announceRetry};
    const BatchOutcome outcome = runBatch(queries, BatchSettings{options.delay, options.retries}, seams, onQueryEnd);
    // The busy label is erased before anything else is written to standard error.
    busy.setBusy(false);

    int status = batchExitStatus(outcome);
    // A failed output replaces the batch's status with the bad-arguments one. Rows are written
    // only when at least one query was answered.
    if (outputFailed || !output.close()) {
        status = outputError("cannot write " + (options.outputPath.empty() ? "the output" : options.outputPath));
    } else if (anyAnswered(outcome.results)) {
        // A failure while writing the rows overrides the batch's status.
        if (const int written = writeRows(options, outcome.results, single, output); written != 0) status = written;
    }

    // The bar is erased before the summary lines, and the closing line then replaces it, so the
    // two do not mix.
    if (progress) progress->clear();
    if (!single) std::cerr << formatSummary(outcome.results);
    if (progress) progress->finish(outcome.interrupted);
    // The progress display's closing line already reports an interruption, so this line covers
    // only runs without one, such as a single query or a batch off a terminal.
    if (outcome.interrupted && !progress) {
        std::cerr << kProgram << "stopped by Ctrl-C after " << outcome.results.size() << " of " << queries.size()
                  << (queries.size() == 1 ? " query" : " queries") << '\n';
    }
    return status;
}

int runDetail(const CliOptions& options) {
    const DetailResponse response = fetchDetailPage(options.host.empty() ? std::string(kServiceHost) : options.host,
                                                    options.detailNumber, options.detailClass);
    if (response.failed) {
        // The failure message goes to standard error, and the run ends with the query-failed
        // status, 3 per the help.
        std::cerr << response.failureMessage << '\n';
        return kExitQueryFailed;
    }
    const DetailPage page = readDetailPage(response.body, response.headers);
    std::cout << (options.html ? page.html : page.text) << std::flush;
    // A write failure on standard output turns a printed page into the bad-arguments status.
    if (!std::cout) return outputError("cannot write the output");
    return kExitRows;
}

}  // namespace

int main(int argc, char** argv) {
    // The streams are switched before anything is written, and the arguments are read as UTF-8
    // before parsing.
    useUtf8StandardStreams();
    const std::vector<std::string> arguments = commandLineArguments(argc, argv);
    const CliOptions options = parseCliArguments(std::vector<std::string_view>(arguments.begin(), arguments.end()));
    // A parse error exits with the usage before any command runs.
    if (!options.error.empty()) return argumentError(options.error);
    switch (options.command) {
        case CliCommand::help:
            std::cout << helpText() << std::flush;
            return 0;
        case CliCommand::version:
            std::cout << "trademark-query " << kProgramVersion << "\nservice host: " << kServiceHost << '\n'
                      << std::flush;
            return 0;
        case CliCommand::detail:
            return runDetail(options);
        case CliCommand::query:
            break;
    }
    // Only the query command reaches this point.
    return runQueries(options);
}
