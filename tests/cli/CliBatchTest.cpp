// trademark-query running several queries in one process, as a real process
// against the demo service and loopback fixtures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "CliProcess.h"
#include "JsonReader.h"
#include "demo/DemoPages.h"
#include "demo/SampleData.h"
#include "demo_fixture/DemoServiceProcess.h"
#include "testsupport/RawHttpServer.h"
#include "testsupport/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kHeader = "query\tclass\tnumber\tname\tapplicant\n";
constexpr std::string_view kNoResult = "您输入的商标名称未有查询结果";

// Splits at every separator and always yields at least one cell: an empty line gives one empty
// cell and a trailing separator a trailing empty cell.
std::vector<std::string> splitAt(std::string_view line, char separator) {
    std::vector<std::string> cells;
    while (true) {
        const std::size_t at = line.find(separator);
        cells.emplace_back(line.substr(0, at));
        if (at == std::string_view::npos) return cells;
        line.remove_prefix(at + 1);
    }
}

std::vector<std::string> splitTabs(std::string_view line) { return splitAt(line, '\t'); }

// A backslash followed by t, n or r becomes that control character, any other escaped character
// stands for itself, so a doubled backslash gives one, and a lone backslash at the end is kept as
// it is.
std::string unescapeTsv(std::string_view cell) {
    std::string out;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] != '\\' || i + 1 == cell.size()) {
            out += cell[i];
            continue;
        }
        const char next = cell[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The records of TSV text with a header line, as objects keyed by the header.
std::vector<JsonObject> tsvObjects(std::string_view text) {
    const auto lines = linesOf(text);
    if (lines.empty()) return {};
    const auto header = splitTabs(lines[0]);
    std::vector<JsonObject> objects;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto cells = splitTabs(lines[i]);
        // A row with the wrong cell count fails the test but still fills the keys that both lines
        // share.
        EXPECT_EQ(cells.size(), header.size()) << lines[i];
        JsonObject object;
        for (std::size_t c = 0; c < std::min(cells.size(), header.size()); ++c)
            object[header[c]] = unescapeTsv(cells[c]);
        objects.push_back(object);
    }
    return objects;
}

JsonObject row(std::string query, std::string classNumber, std::string number, std::string name,
               std::string applicant) {
    return {{"query", query}, {"class", classNumber}, {"number", number}, {"name", name}, {"applicant", applicant}};
}

// A table read back by Python's packaged readers: the description object first,
// then the records.
std::vector<JsonObject> readBack(const std::vector<std::string>& args) {
    // Runs the TRADEMARK_READ_TABLE script under TRADEMARK_PYTHON with the given arguments and
    // parses the JSON array it prints.
    std::vector<std::string> all{TRADEMARK_READ_TABLE};
    all.insert(all.end(), args.begin(), args.end());
    const ProcessResult result = runProcess(TRADEMARK_PYTHON, all);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    auto objects = readJsonObjectArray(result.out);
    EXPECT_TRUE(objects.has_value()) << result.out;
    // On unparsable output the result is one empty object, so callers' front() still has an
    // element while the test has already failed.
    return objects.value_or(std::vector<JsonObject>{{}});
}

// The service's result pages from the test entries, through a loopback server
// that can be told to fail a request.
class ScriptedService {
  public:
    // failRequest(class, how many requests for it came before) says whether to
    // reset this one; onRequest runs before the answer goes out.
    ScriptedService(std::function<bool(int, int)> failRequest, std::function<void()> onRequest = {})
        : entries_(readSampleSet(kCliTestData).entries),
          failRequest_(std::move(failRequest)),
          onRequest_(std::move(onRequest)),
          server_([this](const RawRequest& request) { return answer(request); }) {}

    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    std::size_t requestCount() const { return server_.requests().size(); }

  private:
    // Counts requests per class under the lock, so earlier is how many came for this class before
    // this one: 0 for the first, 1 for its retry.
    RawReply answer(const RawRequest& request) {
        const std::string name = formValue(request.body, "brand_name");
        const int classNumber = parseClassNumber(formValue(request.body, "type"));
        int earlier = 0;
        {
            // Each connection has a thread of its own.
            const std::lock_guard lock(mutex_);
            earlier = seen_[classNumber]++;
        }
        if (onRequest_) onRequest_();
        // A Reset reply drops the connection without an answer, which the program reports as a
        // failed query in the tests below.
        if (failRequest_(classNumber, earlier)) return RawReply{"", 0, RawReply::Then::Reset};
        // Otherwise the page lists the test entries that findHits picks for this class and name.
        return RawReply::http("200 OK", {"Content-Type: text/html; charset=utf-8"},
                              resultPage(name, classNumber, findHits(entries_, classNumber, name)));
    }

    std::vector<TrademarkEntry> entries_;
    std::function<bool(int, int)> failRequest_;
    std::function<void()> onRequest_;
    std::mutex mutex_;
    std::map<int, int> seen_;
    // Declared last, the server is constructed after, and destroyed before, the members its
    // handler uses.
    RawHttpServer server_;
};

// The rows of "amber" in classes 7, 8 and 21 of the test entries.
const std::vector<JsonObject> kAmberRows = {
    row("amber", "7", "501", "Ravel Amber", "Amber Works"),
    row("amber", "7", "502", "amber", "琥珀示例有限公司"),
    row("amber", "8", "504", "Amber", "Other class"),
};

TEST(CliBatchTest, OneNameInAllClassesMatchesFortyFiveSingleQueries) {
    TempDir dir;
    DemoServiceProcess service;  // the bundled sample set, with entries in every class
    ASSERT_GT(service.port(), 0) << service.startError();
    // --class all with a zero delay runs the name "e" in classes 1 to 45 in one process; its
    // output is compared with 45 separate one-class runs.
    const ProcessResult batch = runTrademarkQuery(service.host(), {"--delay", "0", "--class", "all", "e"}, dir.path());

    std::string rows(kHeader);
    std::string summary;
    for (int c = 1; c <= 45; ++c) {
        SCOPED_TRACE(c);
        const std::string classNumber = std::to_string(c);
        const ProcessResult single = runTrademarkQuery(service.host(), {classNumber, "e"}, dir.path());
        const auto lines = linesOf(single.out);
        // A single query exits 1 when it prints no rows and 0 otherwise.
        EXPECT_EQ(single.exitCode, lines.empty() ? 1 : 0);
        for (const std::string& line : lines) {
            const auto cells = splitTabs(line);
            // The list's class cell may be empty (the sample set has names that
            // stop the parser's last stage); a batch row carries its query's class.
            ASSERT_EQ(cells.size(), 4u);
            // A single run prints number, name, applicant and class; the batch row drops that
            // class cell and puts the query and the class asked for first.
            rows += "e\t" + classNumber + "\t" + cells[0] + "\t" + cells[1] + "\t" + cells[2] + "\n";
        }
        // The expected summary line: query, class, then "2 hits", "1 hit" or "no hits", followed
        // by each line the single run wrote to standard error, tab-separated.
        summary += "e\t" + classNumber + "\t" +
                   (lines.empty() ? "no hits" : std::to_string(lines.size()) + (lines.size() == 1 ? " hit" : " hits"));
        for (const std::string& message : linesOf(single.err)) summary += "\t" + message;
        summary += "\n";
    }
    EXPECT_EQ(batch.out, rows);
    EXPECT_EQ(batch.err, summary);
    EXPECT_EQ(batch.exitCode, 0);
}

TEST(CliBatchTest, NamesFileOfThreeNamesInThreeClassesInEveryFormat) {
    TempDir dir;
    const auto service = startDemoServiceWithData(kCliTestData, dir.path());
    ASSERT_GT(service->port(), 0) << service->startError();
    const auto names = dir.path() / "names.txt";
    // The file starts with a UTF-8 byte-order mark and mixes CRLF and LF endings, an empty line
    // and a line of spaces; only amber, 琥珀 and tab remain as names, giving nine queries.
    writeFile(names,
              "\xEF\xBB\xBF"
              "amber\r\n琥珀\n\n  \ntab\n");
    const std::vector<std::string> batch = {"--delay", "0", "--class", "7,8,21", "--names-file", names.string()};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), batch.begin(), batch.end());
        return runTrademarkQuery(service->host(), args, dir.path());
    };

    std::vector<JsonObject> expected = kAmberRows;
    expected.push_back(row("琥珀", "7", "503", "琥珀光", "琥珀光示例有限公司"));
    // The tab entry's cells hold a tab, a backslash and a newline, which must survive each
    // format's escaping, and the applicant's &quot; stays as literal text.
    expected.push_back(row("tab", "7", "506", "Tab\tCell", "Back\\slash\nNext &quot;line&quot;"));
    const std::string summary =
        "amber\t7\t2 hits\namber\t8\t1 hit\namber\t21\tno hits\t您输入的商标名称未有查询结果\n"
        "琥珀\t7\t1 hit\n琥珀\t8\tno hits\t您输入的商标名称未有查询结果\n琥珀\t21\tno "
        "hits\t您输入的商标名称未有查询结果\n"
        "tab\t7\t1 hit\ntab\t8\tno hits\t您输入的商标名称未有查询结果\ntab\t21\tno "
        "hits\t您输入的商标名称未有查询结果\n";

    const ProcessResult tsv = run({});
    EXPECT_TRUE(tsv.out.starts_with(kHeader)) << tsv.out;
    // tsvObjects undoes the escapes, so the TSV is compared with the same expected rows as the
    // other formats.
    EXPECT_EQ(tsvObjects(tsv.out), expected);
    EXPECT_EQ(tsv.err, summary);
    EXPECT_EQ(tsv.exitCode, 0);

    // The same names from standard input.
    const ProcessResult fromStdin =
        runProcess("/bin/sh",
                   {"-c", "exec \"$@\" < \"$NAMES\"", "sh", TRADEMARK_QUERY_PATH, "--host", service->host(), "--delay",
                    "0", "--class", "7,8,21", "--names-file", "-"},
                   {{"NAMES", names.string()}, {"XDG_DATA_HOME", (dir.path() / "data").string()}});
    // The shell's exec hands the names file to the program as standard input, read through
    // --names-file -, and the rows must equal those read from the file.
    EXPECT_EQ(fromStdin.out, tsv.out);
    EXPECT_EQ(fromStdin.exitCode, 0);

    const auto jsonFile = dir.path() / "rows.json";
    // With --output the JSON goes to the file and standard output stays empty.
    const ProcessResult json = run({"--json", "--output", jsonFile.string()});
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(readJsonObjectArray(readFile(jsonFile)), expected);
    EXPECT_EQ(json.exitCode, 0);

    const ProcessResult jsonl = run({"--format", "jsonl"});
    const auto lines = linesOf(jsonl.out);
    ASSERT_EQ(lines.size(), expected.size());
    // Each jsonl line is one object, checked by wrapping it in brackets as a one-element array.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(readJsonObjectArray("[" + lines[i] + "]"), std::vector<JsonObject>{expected[i]}) << lines[i];
    }

    const auto csvFile = dir.path() / "rows.csv";
    const ProcessResult csv = run({"--format", "csv", "--bom", "--output", csvFile.string()});
    EXPECT_EQ(csv.exitCode, 0);
    // The reader's first object describes the file, here that it starts with a byte-order mark;
    // the records follow it.
    const auto csvTable = readBack({"csv", csvFile.string()});
    EXPECT_EQ(csvTable.front(), (JsonObject{{"bom", "yes"}}));
    EXPECT_EQ(std::vector<JsonObject>(csvTable.begin() + 1, csvTable.end()), expected);

    const auto xlsxFile = dir.path() / "rows.xlsx";
    const ProcessResult xlsx = run({"--format", "xlsx", "--output", xlsxFile.string()});
    EXPECT_EQ(xlsx.out, "");
    EXPECT_EQ(xlsx.err, summary);
    EXPECT_EQ(xlsx.exitCode, 0);
    // For xlsx the reader takes a sheet name; its description lists the sheets, the frozen header
    // row and whether the header is bold.
    const auto rowsSheet = readBack({"xlsx", xlsxFile.string(), "rows"});
    EXPECT_EQ(rowsSheet.front().at("sheets"), "rows,summary");
    EXPECT_EQ(rowsSheet.front().at("freeze_panes"), "A2");
    EXPECT_EQ(rowsSheet.front().at("header_bold"), "yes");
    EXPECT_EQ(rowsSheet.front().at("types"), "int,str");  // classes are numbers
    // Columns sized to their content: the applicants, in Chinese, need the widest.
    std::vector<int> widths;
    // Column widths come back as a comma-separated list, one per column: query, class, number,
    // name, applicant.
    for (const std::string& width : splitAt(rowsSheet.front().at("widths"), ',')) widths.push_back(std::stoi(width));
    ASSERT_EQ(widths.size(), 5u);
    EXPECT_GE(widths[4], 16 + 2);
    EXPECT_EQ(*std::max_element(widths.begin(), widths.end()), widths[4]);
    EXPECT_GE(widths[0], 5 + 2);
    EXPECT_EQ(std::vector<JsonObject>(rowsSheet.begin() + 1, rowsSheet.end()), expected);

    const auto summarySheet = readBack({"xlsx", xlsxFile.string(), "summary"});
    // One description object plus one row for each of the nine queries.
    ASSERT_EQ(summarySheet.size(), 10u);
    EXPECT_EQ(summarySheet.front().at("freeze_panes"), "A2");
    EXPECT_EQ(summarySheet[1],
              (JsonObject{{"query", "amber"}, {"class", "7"}, {"hits", "2"}, {"outcome", "2 hits"}, {"messages", ""}}));
    EXPECT_EQ(summarySheet[9], (JsonObject{{"query", "tab"},
                                           {"class", "21"},
                                           {"hits", "0"},
                                           {"outcome", "no hits"},
                                           {"messages", std::string(kNoResult)}}));
}

TEST(CliBatchTest, NamesThatCannotBeSentAreRefusedBeforeAnyQuery) {
    TempDir dir;
    // The service never fails, so any request the program sent would show in requestCount at the
    // end.
    ScriptedService service([](int, int) { return false; });
    const auto names = dir.path() / "names.txt";
    writeFile(names, "amber\nbad\xFF\n");
    const ProcessResult badFile =
        runTrademarkQuery(service.host(), {"--class", "7", "--names-file", names.string()}, dir.path());
    // Exit status 2 marks input refused before any query; the last check shows that none of the
    // three runs reached the service.
    EXPECT_EQ(badFile.exitCode, 2);
    EXPECT_TRUE(badFile.err.starts_with("trademark-query: " + names.string() +
                                        ", line 2: the name \"bad\\xFF\" is not valid UTF-8"))
        << badFile.err;

    writeFile(names, "\n\n");
    const ProcessResult empty =
        runTrademarkQuery(service.host(), {"--class", "7", "--names-file", names.string()}, dir.path());
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(empty.err.starts_with("trademark-query: no names in ")) << empty.err;

    const ProcessResult unwritable = runTrademarkQuery(
        service.host(), {"--class", "7", "--output", (dir.path() / "no/such/folder.csv").string(), "amber"},
        dir.path());
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_TRUE(unwritable.err.starts_with("trademark-query: cannot write ")) << unwritable.err;
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST(CliBatchTest, FailingQueryInTheMiddleOfABatch) {
    TempDir dir;
    const std::vector<std::string> args = {"--delay", "0", "--class", "7,8,21", "amber"};

    // Class 8 is reset on every request; with --retries 0 it fails once, the batch still goes on
    // to class 21, and the exit status is 3.
    ScriptedService alwaysFails([](int classNumber, int) { return classNumber == 8; });
    std::vector<std::string> noRetries = args;
    noRetries.insert(noRetries.begin(), {"--retries", "0"});
    const ProcessResult failed = runTrademarkQuery(alwaysFails.host(), noRetries, dir.path());
    EXPECT_EQ(failed.exitCode, 3);
    // Only class 7's two rows are written: class 8 failed and class 21 has none.
    EXPECT_EQ(tsvObjects(failed.out), std::vector<JsonObject>(kAmberRows.begin(), kAmberRows.begin() + 2));
    const auto summary = linesOf(failed.err);
    ASSERT_EQ(summary.size(), 3u) << failed.err;
    EXPECT_EQ(summary[0], "amber\t7\t2 hits");
    EXPECT_TRUE(summary[1].starts_with("amber\t8\tfailed\t")) << summary[1];
    EXPECT_NE(summary[1].find("\t查询失败："), std::string::npos) << summary[1];
    EXPECT_EQ(summary[2], "amber\t21\tno hits\t" + std::string(kNoResult));
    EXPECT_EQ(alwaysFails.requestCount(), 3u);

    // Failing once, the query is tried again and its rows are there.
    ScriptedService failsOnce([](int classNumber, int earlier) { return classNumber == 8 && earlier == 0; });
    std::vector<std::string> oneRetry = args;
    oneRetry.insert(oneRetry.begin(), {"--retries", "1"});
    const ProcessResult retried = runTrademarkQuery(failsOnce.host(), oneRetry, dir.path());
    EXPECT_EQ(retried.exitCode, 0);
    EXPECT_EQ(tsvObjects(retried.out), kAmberRows);
    EXPECT_EQ(linesOf(retried.err).at(1), "amber\t8\t1 hit after 2 attempts");
    EXPECT_EQ(failsOnce.requestCount(), 4u);
}

// The program as a child process with standard output on a pipe, for tests that
// signal it while it runs.
class RunningQuery {
  public:
    RunningQuery(const std::string& host, std::vector<std::string> args, const std::filesystem::path& folder) {
        args.insert(args.begin(), {"--host", host});
        // spawnWithOutputPipe leaves the read end of the child's standard output in outFd_.
        pid_.store(
            spawnWithOutputPipe(TRADEMARK_QUERY_PATH, args, {{"XDG_DATA_HOME", (folder / "data").string()}}, outFd_));
    }
    ~RunningQuery() {
        // A child not yet reaped by finish() is killed and reaped here, so no process outlives the
        // test.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0) close(outFd_);
    }

    void interrupt() { kill(pid_, SIGINT); }

    // Reads standard output until it holds `lines` lines or ends; false when
    // neither happened within the limit.
    bool readLines(std::size_t lines, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The loop counts newlines in all output read so far, so lines is a total, not a count of
        // new lines.
        while (static_cast<std::size_t>(std::count(out_.begin(), out_.end(), '\n')) < lines) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{outFd_, POLLIN, 0};
            // poll gets only the time left before the single deadline, and a timeout or poll error
            // returns false.
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(outFd_, buffer, sizeof buffer);
            // End of output or a read error ends the wait with true, even short of lines.
            if (n <= 0) return true;
            out_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads standard output to its end and returns the exit status; -1 when the
    // program did not end within the limit or not by exiting.
    int finish() {
        // This line count can never be reached, so the call reads until the pipe ends; waitpid
        // then reaps the child, and pid_ = -1 keeps the destructor from killing it.
        if (!readLines(static_cast<std::size_t>(-1))) return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // An end by signal gives -1, so a 130 below means the program itself exited with that
        // status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int pid() const { return pid_.load(); }
    const std::string& out() const { return out_; }

  private:
    std::atomic<int> pid_{-1};
    int outFd_ = -1;
    std::string out_;
};

TEST(CliBatchTest, CtrlCDuringAQueryLetsItEndAndWritesItsRows) {
    TempDir dir;
    // Stays 0 until the child is spawned; the service's handler, on its own thread, waits for any
    // other value.
    std::atomic<int> pid{0};
    ScriptedService service([](int, int) { return false; },
                            [&] {
                                // Ctrl-C while the first request waits for its answer.
                                pid.wait(0);
                                // exchange(-1) lets only the first request send SIGINT; later ones
                                // see -1, pass the wait and do nothing.
                                if (const int first = pid.exchange(-1); first > 0) kill(first, SIGINT);
                            });
    RunningQuery program(service.host(), {"--delay", "0", "--class", "7,8,21", "amber"}, dir.path());
    // The first request may already be waiting in the handler; storing the pid and notifying
    // releases it.
    pid.store(program.pid());
    pid.notify_all();
    ASSERT_GT(program.pid(), 0);
    // The running query for class 7 ends, its two rows are written, and no request for class 8 is
    // sent.
    EXPECT_EQ(program.finish(), 130);
    EXPECT_EQ(tsvObjects(program.out()), std::vector<JsonObject>(kAmberRows.begin(), kAmberRows.begin() + 2));
    EXPECT_EQ(service.requestCount(), 1u);
}

// jsonl writes each query's rows when it ends; Ctrl-C in the long pause that
// follows ends the program at once.
TEST(CliBatchTest, CtrlCDuringThePauseStopsAtOnce) {
    TempDir dir;
    ScriptedService service([](int, int) { return false; });
    // A delay of 600000 ms lies far beyond readLines' 30 s limit, so finish() only succeeds if
    // Ctrl-C ends the pause at once.
    RunningQuery program(service.host(), {"--delay", "600000", "--format", "jsonl", "--class", "7,8", "amber"},
                         dir.path());
    ASSERT_GT(program.pid(), 0);
    // The two lines are class 7's rows, written when that query ends and before the pause.
    ASSERT_TRUE(program.readLines(2));
    program.interrupt();
    EXPECT_EQ(program.finish(), 130);
    EXPECT_EQ(linesOf(program.out()).size(), 2u);
    EXPECT_EQ(service.requestCount(), 1u);
}

// Standard error on a terminal gets the progress bar and the final line; the
// other tests show that a pipe gets neither.
TEST(CliBatchTest, ProgressBarOnATerminal) {
    TempDir dir;
    ScriptedService service([](int, int) { return false; });
    int terminal = -1;
    int side = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    // The program's standard error will be the pty's side end, sized 24 rows by 100 columns; the
    // test reads what it shows from the other end.
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, &size), 0);
    // Close-on-exec keeps the child from inheriting the end the test reads.
    fcntl(terminal, F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null, so only standard error reaches the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, side, 2);
    const std::string host = service.host();
    const std::string dataHome = "XDG_DATA_HOME=" + (dir.path() / "data").string();
    std::vector<std::string> argv = {
        TRADEMARK_QUERY_PATH, "--host", host, "--delay", "0", "--class", "7,8,21", "amber"};
    std::vector<char*> argvPointers;
    for (std::string& arg : argv) argvPointers.push_back(arg.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> envp;
    // The child gets the test's environment with its own XDG_DATA_HOME in place of any inherited
    // one.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("XDG_DATA_HOME=")) envp.push_back(*entry);
    }
    envp.push_back(const_cast<char*>(dataHome.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, TRADEMARK_QUERY_PATH, &actions, nullptr, argvPointers.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the side end; otherwise the terminal would stay open after the
    // child ends and the read loop below would not finish.
    close(side);
    ASSERT_EQ(spawned, 0);

    // The terminal reads EIO once the program has closed it by ending.
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The first frame: carriage return, an empty bar with no estimate, then the escape that clears
    // the rest of the line.
    EXPECT_NE(shown.find("\r[>                             ] 0/3  0 hits  0 failed  --:-- left\033[K"),
              std::string::npos)
        << shown;
    // The last frame counts 3 queries and 3 hits (2 in class 7, 1 in class 8) and is erased again
    // before the summary lines and the final line.
    EXPECT_NE(shown.find("] 3/3  3 hits  0 failed  0:00 left\033[K\r\033[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("amber\t21\tno hits"), std::string::npos) << shown;
    EXPECT_NE(shown.find("3 queries, 3 hits, 0 failed in 0:0"), std::string::npos) << shown;
    // No busy text for a run of several queries.
    EXPECT_EQ(shown.find("正在查询"), std::string::npos) << shown;
}

}  // namespace
