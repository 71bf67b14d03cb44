#pragma once
// The window operations over an in-memory result list, for the command-line
// front end: the list, the current row, the busy indicator's state and the
// progress value are kept; messages and busy changes go to the caller's hooks.
// The cells of all rows share one buffer (a result list can hold tens of
// thousands of rows, written many times over by the parser), so a row costs a
// few offsets rather than four strings.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "toolkit/Toolkit.h"

class MemoryToolkit : public Toolkit {
  public:
    static constexpr int kColumnCount = 4;
    using Row = std::array<Text, kColumnCount>;

    // selectedClassIndex answers classIndex (-1 for none), nameText answers name (GBK).
    MemoryToolkit(int classIndex, Text name);
    ~MemoryToolkit() override;  // waits for workers started with startWorker

    // What the next query reads: the class index (-1 for none) and the name (GBK).
    void setQuery(int classIndex, Text name) {
        classIndex_ = classIndex;
        name_ = std::move(name);
    }

    // Called with each message text (GBK) that showMessage is given.
    void setMessageHook(std::function<void(const Text&)> hook) { onMessage_ = std::move(hook); }
    // Called when a write of the current row focuses a row that was not focused.
    void setFocusHook(std::function<void()> hook) { onFocusChanged_ = std::move(hook); }
    // Called when the busy indicator (label or bar) turns visible or hidden as a whole.
    void setBusyHook(std::function<void(bool)> hook) { onBusyChanged_ = std::move(hook); }

    int rowCount() const { return static_cast<int>(cells_.size() / kColumnCount); }
    // A cell's text (GBK), valid until the next change of the list; empty when row
    // or column is out of range.
    std::string_view cell(int row, int column) const;
    Row row(int row) const;
    bool busyVisible() const { return labelVisible_ || progressVisible_; }

    void clearRows() override;
    int appendRow() override;
    void deleteRow(int row) override;
    void setCell(int row, int column, const Text& text) override;
    Text cellText(int row, int column) override;
    int currentRow() override { return current_; }
    void setCurrentRow(int row) override;
    void setVisible(Control control, bool visible) override;
    void setProgressPosition(int position) override;
    int progressPosition() override { return progress_; }
    void addClassItem(const Text&) override {}
    int selectedClassIndex() override { return classIndex_; }
    Text nameText() override { return name_; }
    void setStatusText(int, const Text&) override {}
    void navigateBrowser(const Text&) override {}
    void openUrlExternally(const Text&) override {}
    void showMessage(const Text& text, int icon = kErrorIcon) override;
    void startWorker(std::function<void()> routine) override;
    void processPendingEvents() override {}

  private:
    // Where a cell's bytes lie in text_.
    struct CellSpan {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    bool validRow(int row) const { return row >= 0 && row < rowCount(); }
    bool validCell(int row, int column) const { return validRow(row) && column >= 0 && column < kColumnCount; }
    // Copies the cells still in the list to a fresh buffer, leaving out what was
    // overwritten or deleted.
    void compact();

    int classIndex_;
    Text name_;
    // kColumnCount spans per row, row after row; the bytes of every cell written.
    std::vector<CellSpan> cells_;
    std::string text_;
    std::size_t liveBytes_ = 0;
    int current_ = -1;
    bool labelVisible_ = false;
    bool progressVisible_ = false;
    int progress_ = 0;
    std::function<void(const Text&)> onMessage_;
    std::function<void()> onFocusChanged_;
    std::function<void(bool)> onBusyChanged_;
    std::vector<std::jthread> workers_;
};
