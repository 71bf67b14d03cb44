#pragma once
// resultList: the four-column hit list in report view, and the model holding its cells.
// Both belong to the UI thread; a worker writes cells through QtToolkit.

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "text/Text.h"

// The rows of resultList. Each cell keeps the GBK bytes it was given, so a cell
// reads back exactly as written, and the Qt string shown for them.
class ResultModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kColumnCount = 4;

    explicit ResultModel(QObject* parent = nullptr);

    // The rows the model's views know of; while views are deferred (below) rows
    // added or removed since are not counted.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The number of rows, those the views have not been told of yet included.
    int size() const { return static_cast<int>(rows_.size()); }

    // While deferred, the views are not told of each row added, removed or written;
    // showRows tells them the net change at once, and so does ending the deferral.
    // A query adds, focuses and removes rows many times a frame, and each change the
    // views hear of costs far more than the change itself.
    void deferViews(bool deferred);
    bool viewsDeferred() const { return deferred_; }
    void showRows();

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
    bool deferred_ = false;
    int shownRows_ = 0;
    // While deferred: the first row written or removed since the views last heard,
    // and whether a removal moved rows the views know of.
    int firstChanged_ = -1;
    bool reshaped_ = false;

    void noteChanged(int row) { firstChanged_ = firstChanged_ < 0 ? row : std::min(firstChanged_, row); }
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
    // While held the list is not repainted, and the view is not told of each change
    // of the rows and the current row: the list keeps the current row itself, with
    // the same rowFocused signals, and the view catches up (syncView) when the
    // repaints are released, when the user acts on the list, or when asked. A query's
    // rows would otherwise lay the view out about once each.
    void holdRepaints(bool held);
    // Brings the view up to the rows and the current row; nothing to do unless held.
    void syncView();

  signals:
    void rowFocused();
    void listClicked();
    // Pointer position in the list's viewport and modifier bits (1 Shift, 2 Ctrl, 4 Alt).
    void rightButtonReleased(int x, int y, int modifiers);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

  private:
    // Whether the list keeps the current row itself: while held, its model's views
    // deferred.
    bool tracking() const { return model_.viewsDeferred(); }
    void startTracking();
    void stopTracking();
    bool handleInput(const std::function<bool()>& handle);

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
    bool repaintsHeld_ = false;
    bool geometriesStale_ = false;
    // While held: the current row, and whether it is selected, as the view will have
    // them once it catches up.
    int current_ = -1;
    bool currentSelected_ = false;
    // Set while the view catches up, whose own moves of the current row are not news.
    bool syncing_ = false;
    // Last: the view's event handlers, which read the members above, see its making.
    ResultHeader header_;
};
