// Uses the cookie store from a process of its own, for tests of what the store
// keeps across processes:
//   cookie_store_tool write HOST PREFIX COUNT   stores PREFIX0=0 ... one per transaction
//   cookie_store_tool read HOST                 prints readBrowserCookies(HOST)
//   cookie_store_tool hold                      takes the store's write lock, prints
//                                               "held", keeps it until its input ends
// "--as UID" first runs the command as that user (when started as root), so that
// file permissions count.

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/CookieStore.h"
#include "http/Cookies.h"

namespace {

int hold() {
    sqlite3* db = nullptr;
    const bool held = sqlite3_open_v2(cookieStorePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (held) {
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
    }
    sqlite3_close(db);
    return held ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 2 && std::string_view(argv[1]) == "--as") {
        const auto uid = static_cast<uid_t>(std::atoi(argv[2]));
        if (getuid() == 0 && (setgid(uid) != 0 || setuid(uid) != 0)) return 3;
        first = 3;
    }
    const int count = argc - first;
    const std::string_view command = count > 0 ? argv[first] : "";
    if (command == "write" && count == 4) {
        const int cookies = std::atoi(argv[first + 3]);
        for (int i = 0; i < cookies; ++i) {
            if (!storeCookie(argv[first + 1], argv[first + 2] + std::to_string(i), std::to_string(i))) return 1;
        }
        return 0;
    }
    if (command == "read" && count == 2) {
        std::fputs(readBrowserCookies(argv[first + 1]).c_str(), stdout);
        return 0;
    }
    if (command == "hold" && count == 1) return hold();
    return 2;
}
