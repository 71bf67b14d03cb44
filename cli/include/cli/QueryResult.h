#pragma once
// One query of a run and what came of it. Texts are UTF-8. Plain values with
// nothing shared: a copy may go to another thread.

#include <array>
#include <string>
#include <vector>

// number, name, applicant, class: a row as the result list holds it.
using ResultRow = std::array<std::string, 4>;

struct BatchQuery {
    std::string name;
    int classNumber = 0;  // 1..45
};

struct QueryResult {
    BatchQuery query;
    bool failed = false;                // no usable answer from the service
    std::vector<ResultRow> rows;        // empty when failed
    std::vector<std::string> messages;  // what the run showed, in order; a failure's message among them
    int attempts = 1;
};
