/*
 * Keeps result rows in memory. Each row is kColumnCount CellSpan entries in cells_, each pointing
 * at a slice of the single string text_, and liveBytes_ counts the bytes those spans still
 * reference. A write reuses the cell's slice when the new text fits and otherwise appends, leaving
 * dead bytes that compact() drops once they dominate. The focus, visibility, progress and message
 * calls keep state and call the matching callback when one is set.
 */
#include "cli/MemoryToolkit.h"

#include <algorithm>

MemoryToolkit::MemoryToolkit(int classIndex, Text name) : classIndex_(classIndex), name_(std::move(name)) {}

MemoryToolkit::~MemoryToolkit() = default;

void MemoryToolkit::clearRows() {
    // Released rather than kept: the next query may be far smaller.
    cells_ = {};
    text_ = {};
    liveBytes_ = 0;
    current_ = -1;
}

int MemoryToolkit::appendRow() {
    cells_.resize(cells_.size() + kColumnCount);
    return rowCount() - 1;
}

void MemoryToolkit::deleteRow(int row) {
    if (!validRow(row)) return;
    const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(row) * kColumnCount;
    // The row's bytes leave the live count; the text itself stays in text_ until the next
    // compaction.
    for (auto span = first; span != first + kColumnCount; ++span) liveBytes_ -= span->size;
    cells_.erase(first, first + kColumnCount);
    // The focus leaves with its row; rows after it move up by one.
    if (current_ == row) {
        current_ = -1;
    } else if (current_ > row) {
        --current_;
    }
}

void MemoryToolkit::setCell(int row, int column, const Text& text) {
    if (!validCell(row, column)) return;
    CellSpan& span = cells_[static_cast<std::size_t>(row) * kColumnCount + static_cast<std::size_t>(column)];
    // "abcdef" followed by "abc" rewrites the first three bytes, and the three left over become
    // dead.
    if (text.size() <= span.size) {
        // Rewritten in place: the parser writes a cell again with each later match.
        liveBytes_ = liveBytes_ - span.size + text.size();
        text.copy(text_.data() + span.offset, text.size());
        span.size = static_cast<std::uint32_t>(text.size());
        return;
    }
    // Bytes no longer in the list are dropped once they outweigh those that are.
    if (text_.size() > 2 * liveBytes_ + (1u << 16)) compact();
    // A write that would push offsets past 32 bits is dropped, and the cell keeps its old text.
    if (text_.size() + text.size() > UINT32_MAX) return;  // past what the offsets reach
    liveBytes_ = liveBytes_ - span.size + text.size();
    span = {static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(text.size())};
    text_ += text;
}

std::string_view MemoryToolkit::cell(int row, int column) const {
    if (!validCell(row, column)) return {};
    const CellSpan& span = cells_[static_cast<std::size_t>(row) * kColumnCount + static_cast<std::size_t>(column)];
    // The view points into text_ and becomes invalid after any append, compaction or clearRows.
    return std::string_view(text_).substr(span.offset, span.size);
}

Text MemoryToolkit::cellText(int row, int column) { return Text(cell(row, column)); }

MemoryToolkit::Row MemoryToolkit::row(int row) const {
    Row texts;
    for (int column = 0; column < kColumnCount; ++column) texts[static_cast<std::size_t>(column)] = cell(row, column);
    return texts;
}

void MemoryToolkit::compact() {
    std::string kept;
    kept.reserve(liveBytes_);
    for (CellSpan& span : cells_) {
        const std::size_t offset = kept.size();
        kept.append(text_, span.offset, span.size);
        span.offset = static_cast<std::uint32_t>(offset);
    }
    text_ = std::move(kept);
}

void MemoryToolkit::setCurrentRow(int row) {
    // Clearing the focus is silent. Only a move to a different valid row calls onFocusChanged_.
    if (row == -1) {
        current_ = -1;
        return;
    }
    if (!validRow(row) || row == current_) return;
    current_ = row;
    if (onFocusChanged_) onFocusChanged_();
}

void MemoryToolkit::setVisible(Control control, bool visible) {
    const bool wasBusy = busyVisible();
    (control == Control::busyLabel ? labelVisible_ : progressVisible_) = visible;
    // The busy callback fires only when the combined busy state flips, not on every control
    // change.
    if (busyVisible() != wasBusy && onBusyChanged_) onBusyChanged_(busyVisible());
}

void MemoryToolkit::setProgressPosition(int position) { progress_ = std::clamp(position, 0, kMaxProgressPosition); }

void MemoryToolkit::showMessage(const Text& text, int) {
    if (onMessage_) onMessage_(text);
}

void MemoryToolkit::startWorker(std::function<void()> routine) { workers_.emplace_back(std::move(routine)); }
