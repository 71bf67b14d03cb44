#pragma once
// The results of a run as an xlsx workbook, through libxlsxwriter. writeXlsx
// works on the calling thread; the program calls it from its main thread only.

#include <string>
#include <vector>

#include "cli/QueryResult.h"

// Writes the workbook to path (UTF-8): the sheet "rows" with the columns of
// kBatchColumns (RowOutput.h), one row per result row, and the sheet "summary"
// with query, class, hits (empty for a failed query), outcome and the messages
// the query showed (one a line). Both sheets have a bold header row that stays
// in view and columns as wide as their content (within limits); classes and hits
// are numbers, everything else text. What a sheet cannot hold (a cell over 32767
// characters is cut, rows beyond its last row are left out) is told in warnings.
// Returns an empty text on success, else what went wrong; a file that could not
// be written whole is not left behind.
std::string writeXlsx(const std::string& path, const std::vector<QueryResult>& results,
                      std::vector<std::string>& warnings);
