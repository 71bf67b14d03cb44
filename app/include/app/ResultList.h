#pragma once
// resultList: the four-column hit list in report view, and the model holding its cells.
// Both belong to the UI thread; a worker writes cells through QtToolkit.

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <array>
#include <vector>

#include "text/Text.h"

// The rows of resultList. Each cell keeps the GBK bytes it was given, so a cell
// reads back exactly as written, and the Qt string shown for them.
class ResultModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kColumnCount = 4;

    explicit ResultModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Appends an empty row; returns its index.
    int appendRow();
    // Removes the row; a row that does not exist is ignored.
    void deleteRow(int row);
    void clearRows();
    // Writes a cell of an existing row; anything else is ignored.
    void setCell(int row, int column, const Text& text);
    // The cell's GBK text; empty for a missing row or column.
    Text cellText(int row, int column) const;

  private:
    struct Cell {
        Text gbk;
        QString shown;
    };
    std::vector<std::array<Cell, kColumnCount>> rows_;
    std::array<QString, kColumnCount> titles_;
};

// The list's column captions. The view asks for the header's size hint on every
// layout of its items, and a query lays the list out about once per row; measuring
// the captions' text each time was most of a query's cost on the UI thread. The
// hint is measured once and again only when the font, the style or the sections
// change.
class ResultHeader final : public QHeaderView {
  public:
    explicit ResultHeader(QWidget* parent);

    QSize sizeHint() const override;

  protected:
    bool event(QEvent* event) override;

  private:
    mutable QSize measured_;
};

// The list view. Raises rowFocused when a row newly becomes the current one (by the
// user or by setCurrentRow), listClicked after a left click anywhere in the list has
// been released, and rightButtonReleased when the right button is released over it.
class ResultList final : public QTableView {
    Q_OBJECT

  public:
    static constexpr std::array<int, ResultModel::kColumnCount> kColumnWidths = {120, 220, 220, 80};

    explicit ResultList(QWidget* parent);

    ResultModel& rows() { return model_; }
    const ResultModel& rows() const { return model_; }

    // The selected row, -1 if none.
    int currentRow() const;
    // Focuses and selects an existing row (rowFocused when it was not the current
    // one) without scrolling the view to it; -1 deselects and leaves no row current;
    // a missing row changes nothing.
    void setCurrentRow(int row);
    // Removes the row, as ResultModel::deleteRow does, without scrolling the view to
    // the row that becomes current when the current one goes.
    void deleteRow(int row);
    // While held the list is not repainted, and its header and scroll bars are not
    // laid out again after each change of its rows; releasing repaints the list once
    // and lays them out if anything changed meanwhile. A query's rows lay the list
    // out about once each otherwise.
    void holdRepaints(bool held);

  signals:
    void rowFocused();
    void listClicked();
    // Pointer position in the list's viewport and modifier bits (1 Shift, 2 Ctrl, 4 Alt).
    void rightButtonReleased(int x, int y, int modifiers);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void updateGeometries() override;

  private:
    // Keeps the view where it stands while it lives.
    class StayInPlace {
      public:
        explicit StayInPlace(ResultList& list);
        ~StayInPlace();
        StayInPlace(const StayInPlace&) = delete;
        StayInPlace& operator=(const StayInPlace&) = delete;

      private:
        ResultList& list_;
        bool following_;
    };

    ResultModel model_;
    ResultHeader header_;
    bool repaintsHeld_ = false;
    bool geometriesStale_ = false;
};
