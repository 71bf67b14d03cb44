#pragma once
// The trademark service as the command-line front end uses it: queries through
// the query engine over an in-memory result list, and detail pages through the
// request routine. Texts are UTF-8; one thread at a time.

#include <functional>
#include <string>

#include "cli/MemoryToolkit.h"
#include "cli/QueryResult.h"
#include "query/QueryRun.h"

class ServiceQueries {
  public:
    // host is "name[:port]". onMessage gets each message as the run shows it;
    // onBusy each change of the busy indicator. Either may be empty.
    ServiceQueries(const std::string& host, std::function<void(const std::string&)> onMessage,
                   std::function<void(bool)> onBusy);

    // One runQuery for the name in the class, from an emptied list. A failed run's
    // message is among the result's messages (and given to onMessage) also when
    // the run did not show it.
    QueryResult run(const BatchQuery& query);

  private:
    MemoryToolkit toolkit_;
    QueryRunner runner_;
    std::function<void(const std::string&)> onMessage_;
    std::vector<std::string> messages_;
};

struct DetailResponse {
    bool failed = false;
    std::string failureMessage;  // when failed
    std::string body;            // the page's bytes as they came
    std::string headers;         // the response's header lines
};

// GET of the detail URL the window's list actions build for the number and the
// class, through the request routine and the cookie store. It fails as a query
// does: no response, or an HTTP status of 400 or above.
DetailResponse fetchDetailPage(const std::string& host, const std::string& number, int classNumber);
