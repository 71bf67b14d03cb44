#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/CookieStore.h"
#include "http/Cookies.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/TempDataHome.h"

extern char** environ;

namespace {

// Starts the cookie store tool with the given arguments, its standard input and
// output on the given descriptors unless they are -1; returns its process id.
pid_t startTool(const std::vector<std::string>& arguments, int input = -1, int output = -1) {
    std::vector<std::string> owned = {COOKIE_STORE_TOOL};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, COOKIE_STORE_TOOL, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Everything a descriptor gives until its end; closes it.
std::string readToEnd(int descriptor) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return text;
}

// What the tool prints for the arguments.
std::string toolOutput(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return "(no pipe)";
    const pid_t pid = startTool(arguments, -1, pipeEnds[1]);
    ::close(pipeEnds[1]);
    const std::string output = readToEnd(pipeEnds[0]);
    exitStatusOf(pid);
    return output;
}

// What another process reads from the store for the host.
std::string readInOtherProcess(const std::string& host) { return toolOutput({"read", host}); }

// Another process holding the store's write lock for the object's lifetime.
class HeldStore {
  public:
    HeldStore() {
        int toTool[2];
        int fromTool[2];
        if (pipe2(toTool, O_CLOEXEC) != 0 || pipe2(fromTool, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        pid_ = startTool({"hold"}, toTool[0], fromTool[1]);
        ::close(toTool[0]);
        ::close(fromTool[1]);
        release_ = toTool[1];
        char line[5] = {};
        held_ = ::read(fromTool[0], line, sizeof line) == 5 && std::string_view(line, 5) == "held\n";
        ::close(fromTool[0]);
    }
    ~HeldStore() {
        ::close(release_);
        exitStatusOf(pid_);
    }
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;

    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Permissions mean nothing to root, so as root the tests hand the store to
// another user and run the tool as that user.
constexpr uid_t kOtherUser = 65534;

std::vector<std::string> asStoreOwner(std::vector<std::string> arguments) {
    if (getuid() == 0) arguments.insert(arguments.begin(), {"--as", std::to_string(kOtherUser)});
    return arguments;
}

void giveToStoreOwner(const std::filesystem::path& root) {
    if (getuid() != 0) return;
    ASSERT_EQ(lchown(root.c_str(), kOtherUser, kOtherUser), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        ASSERT_EQ(lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
    }
}

unsigned permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 01000;
}

class CookieStore : public ::testing::Test {
  protected:
    TempDataHome dataHome_;
};

TEST_F(CookieStore, LivesInTheDataHomeWithOwnerOnlyAccess) {
    const auto expected = dataHome_.path() / "trademark-search" / "cookies.sqlite";
    EXPECT_EQ(cookieStorePath(), expected);
    ASSERT_TRUE(storeCookie("example.com", "a", "1"));
    EXPECT_EQ(permissionsOf(expected), 0600u);
    EXPECT_EQ(permissionsOf(expected.parent_path()), 0700u);
}

// XDG_DATA_HOME counts only as an absolute path; otherwise the store goes under
// the home folder's .local/share.
TEST(CookieStorePath, FollowsTheDataHomeElseTheHomeFolder) {
    struct Case {
        std::optional<std::string> dataHome;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/x", "/data/x/trademark-search/cookies.sqlite"},
        {"relative/x", "/home/u/.local/share/trademark-search/cookies.sqlite"},
        {"", "/home/u/.local/share/trademark-search/cookies.sqlite"},
        {std::nullopt, "/home/u/.local/share/trademark-search/cookies.sqlite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("(unset)"));
        const ScopedEnvironment environment({{"XDG_DATA_HOME", c.dataHome}, {"HOME", "/home/u"}});
        EXPECT_EQ(cookieStorePath(), std::filesystem::path(c.expected));
    }
}

// A store the user made read-only, or one in a folder the user cannot write, is
// still read; and the permissions the user gave are left as they are.
TEST_F(CookieStore, AStoreThatCannotBeWrittenIsStillReadAndKeepsItsPermissions) {
    for (const bool lockTheFile : {true, false}) {
        SCOPED_TRACE(lockTheFile ? "read-only file" : "read-only folder");
        const TempDataHome home;
        // Made and closed by another process, so no journal files are left open.
        ASSERT_EQ(exitStatusOf(startTool({"write", "example.com", "c", "2"})), 0);
        const auto file = home.path() / "trademark-search" / "cookies.sqlite";
        const auto folder = file.parent_path();
        giveToStoreOwner(home.path());
        ASSERT_EQ(chmod((lockTheFile ? file : folder).c_str(), lockTheFile ? 0400 : 0500), 0);

        EXPECT_EQ(toolOutput(asStoreOwner({"read", "example.com"})), "c0=0; c1=1");
        EXPECT_EQ(exitStatusOf(startTool(asStoreOwner({"write", "example.com", "d", "1"}))), 1);
        EXPECT_EQ(toolOutput(asStoreOwner({"read", "example.com"})), "c0=0; c1=1");
        EXPECT_EQ(permissionsOf(file), lockTheFile ? 0400u : 0600u);
        EXPECT_EQ(permissionsOf(folder), lockTheFile ? 0700u : 0500u);
        chmod(folder.c_str(), 0700);
    }
}

// Each host keeps the 50 cookies set latest; setting a cookie again renews it.
TEST_F(CookieStore, KeepsTheFiftyCookiesSetLatestPerHost) {
    for (int i = 0; i < kMaxCookiesPerHost; ++i) ASSERT_TRUE(storeCookie("example.com", "c" + std::to_string(i), "v"));
    ASSERT_TRUE(storeCookie("other.com", "o", "v"));
    ASSERT_TRUE(storeCookie("example.com", "c0", "renewed"));
    writeBrowserCookies("example.com", "n1=v; n2=v");

    const std::vector<StoredCookie> kept = storedCookies("example.com");
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept[0], (StoredCookie{"c0", "renewed"}));
    EXPECT_EQ(kept[1].name, "c3");
    EXPECT_EQ(kept[48].name, "n1");
    EXPECT_EQ(kept[49].name, "n2");
    EXPECT_EQ(storedCookies("other.com").size(), 1u);
}

// A cookie with a control byte, or over 4096 bytes of name and value, is never
// stored; and one that a store from before holds is not read.
TEST_F(CookieStore, KeepsOnlyCookiesAServerWouldTakeBack) {
    EXPECT_FALSE(storeCookie("example.com", "cr", "a\rb"));
    EXPECT_FALSE(storeCookie("example.com", "del", "a\x7F"));
    EXPECT_FALSE(storeCookie("example.com", "big", std::string(4094, 'x')));
    EXPECT_TRUE(storeCookie("example.com", "fits", std::string(4092, 'x')));
    EXPECT_TRUE(storeCookie("example.com", "tab", "a\tb"));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cookieStorePath().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO cookies(host, name, value) VALUES('example.com', 'old', 'x' || char(13))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::vector<StoredCookie> stored = storedCookies("example.com");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "fits");
    EXPECT_EQ(stored[1], (StoredCookie{"tab", "a\tb"}));
}

// The browser view's writes go through a writer, so that a store another process
// holds never keeps the UI thread waiting; they land once it is free.
TEST_F(CookieStore, WriterNeverWaitsForAStoreAnotherProcessHolds) {
    ASSERT_TRUE(storeCookie("example.com", "a", "1"));
    CookieStoreWriter writer;
    {
        const HeldStore held;
        ASSERT_TRUE(held.held());
        writer.store("example.com", "b", "2");
        writer.remove("example.com", "a");
        writer.store("example.com", "b", "3");
        EXPECT_EQ(storedCookies("example.com"), (std::vector<StoredCookie>{{"a", "1"}}));
    }
    writer.waitUntilWritten();
    EXPECT_EQ(storedCookies("example.com"), (std::vector<StoredCookie>{{"b", "3"}}));
}

TEST_F(CookieStore, SetsReplacesAndRemovesCookiesOfOneHost) {
    EXPECT_TRUE(storedCookies("example.com").empty());
    EXPECT_TRUE(storeCookie("example.com", "sid", "1"));
    EXPECT_TRUE(storeCookie(".Example.COM", " lang ", "zh"));
    EXPECT_TRUE(storeCookie("example.com", "sid", "2"));
    EXPECT_TRUE(storeCookie("other.com", "sid", "9"));
    EXPECT_EQ(storedCookies("EXAMPLE.com"), (std::vector<StoredCookie>{{"sid", "2"}, {"lang", "zh"}}));

    EXPECT_TRUE(removeStoredCookie("example.com", "sid"));
    EXPECT_TRUE(removeStoredCookie("example.com", "never-stored"));
    EXPECT_EQ(storedCookies("example.com"), (std::vector<StoredCookie>{{"lang", "zh"}}));
    EXPECT_EQ(storedCookies("other.com"), (std::vector<StoredCookie>{{"sid", "9"}}));

    EXPECT_FALSE(storeCookie("", "a", "1"));
    EXPECT_FALSE(storeCookie("example.com", "  ", "1"));
}

TEST_F(CookieStore, ReadsEmptyAndIgnoresWritesWhenItCannotBeOpened) {
    // A file where the store's folder should be makes the store unusable.
    std::FILE* blocker = std::fopen((dataHome_.path() / "trademark-search").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    EXPECT_FALSE(storeCookie("example.com", "a", "1"));
    EXPECT_TRUE(storedCookies("example.com").empty());
    writeBrowserCookies("example.com", "a=1");
    EXPECT_EQ(readBrowserCookies("example.com"), "");
}

TEST_F(CookieStore, SurvivesTheProcessThatWroteIt) {
    writeBrowserCookies("example.com", "a=1; b=2");
    EXPECT_EQ(readInOtherProcess("example.com"), "a=1; b=2");

    ASSERT_EQ(exitStatusOf(startTool({"write", "tool.example", "t", "3"})), 0);
    EXPECT_EQ(readBrowserCookies("tool.example"), "t0=0; t1=1; t2=2");
}

// Each process writes 150 cookies of its own host, one per transaction: the
// store ends with the latest 50 of each, none lost.
TEST_F(CookieStore, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kEach = 150;
    storedCookies("example.com");  // this process holds the store open meanwhile
    const pid_t first = startTool({"write", "p.example", "p", std::to_string(kEach)});
    const pid_t second = startTool({"write", "q.example", "q", std::to_string(kEach)});
    EXPECT_EQ(exitStatusOf(first), 0);
    EXPECT_EQ(exitStatusOf(second), 0);
    for (const char* prefix : {"p", "q"}) {
        std::vector<StoredCookie> latest;
        for (int i = kEach - kMaxCookiesPerHost; i < kEach; ++i)
            latest.push_back({prefix + std::to_string(i), std::to_string(i)});
        EXPECT_EQ(storedCookies(std::string(prefix) + ".example"), latest);
    }
}

TEST_F(CookieStore, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kEach = kMaxCookiesPerHost;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            const Text host = "t" + std::to_string(t) + ".example";
            for (int i = 0; i < kEach; ++i) {
                writeBrowserCookies(host, "c" + std::to_string(i) + "=v");
                readBrowserCookies(host);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(storedCookies("t" + std::to_string(t) + ".example").size(), 50u);
}

}  // namespace
