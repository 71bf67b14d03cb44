#include "app/ResultList.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>

#include "app/QtText.h"
#include "text/CodePage.h"

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {
    // The TAB at the end of the first title belongs to it.
    titles_ = {toQString(utf8ToGbk("商标号\t")), toQString(utf8ToGbk("商标名称")), toQString(utf8ToGbk("申请人")),
               toQString(utf8ToGbk("商标类别"))};
}

int ResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    // A row the views still know of may be gone until they hear of it.
    if (!index.isValid() || index.row() >= size() || index.column() >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return rows_[index.row()][index.column()].shown;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return titles_[section];
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

void ResultModel::deferViews(bool deferred) {
    if (!deferred) {
        showRows();
    }
    deferred_ = deferred;
}

void ResultModel::showRows() {
    if (reshaped_) {
        beginResetModel();
        shownRows_ = size();
        endResetModel();
    } else {
        // Rows before firstChanged_ are what the views knew; the rest changed or came
        // and went at the end.
        const int known = std::min(shownRows_, size());
        if (size() < shownRows_) {
            beginRemoveRows({}, size(), shownRows_ - 1);
            shownRows_ = size();
            endRemoveRows();
        } else if (size() > shownRows_) {
            beginInsertRows({}, shownRows_, size() - 1);
            shownRows_ = size();
            endInsertRows();
        }
        if (firstChanged_ >= 0 && firstChanged_ < known) {
            emit dataChanged(index(firstChanged_, 0), index(known - 1, kColumnCount - 1), {Qt::DisplayRole});
        }
    }
    firstChanged_ = -1;
    reshaped_ = false;
}

int ResultModel::appendRow() {
    const int row = size();
    if (deferred_) {
        rows_.emplace_back();
        return row;
    }
    beginInsertRows({}, row, row);
    rows_.emplace_back();
    shownRows_ = size();
    endInsertRows();
    return row;
}

void ResultModel::deleteRow(int row) {
    if (row < 0 || row >= size()) {
        return;
    }
    if (deferred_) {
        // Removing a row before the last moves the rows after it.
        reshaped_ = reshaped_ || (row < size() - 1 && row < shownRows_);
        noteChanged(row);
        rows_.erase(rows_.begin() + row);
        return;
    }
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    shownRows_ = size();
    endRemoveRows();
}

void ResultModel::clearRows() {
    beginResetModel();
    rows_.clear();
    shownRows_ = 0;
    firstChanged_ = -1;
    reshaped_ = false;
    endResetModel();
}

void ResultModel::setCell(int row, int column, const Text& text) {
    if (row < 0 || row >= size() || column < 0 || column >= kColumnCount) {
        return;
    }
    Cell& cell = rows_[row][column];
    cell.gbk = text;
    cell.shown = toQString(text);
    if (deferred_) {
        noteChanged(row);
        return;
    }
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

Text ResultModel::cellText(int row, int column) const {
    if (row < 0 || row >= size() || column < 0 || column >= kColumnCount) {
        return {};
    }
    return rows_[row][column].gbk;
}

ResultHeader::ResultHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { measured_ = {}; });
}

QSize ResultHeader::sizeHint() const {
    if (!measured_.isValid()) {
        measured_ = QHeaderView::sizeHint();
    }
    return measured_;
}

bool ResultHeader::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            measured_ = {};
            break;
        default:
            break;
    }
    return QHeaderView::event(event);
}

ResultList::ResultList(QWidget* parent) : QTableView(parent), header_(this) {
    setHorizontalHeader(&header_);
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setSortingEnabled(false);
    setMouseTracking(false);
    setWordWrap(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < ResultModel::kColumnCount; ++column) {
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
        setColumnWidth(column, kColumnWidths[column]);
    }

    // The selection is drawn only while the list has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(colours);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (syncing_) {
                    return;
                }
                if (tracking()) {
                    // Moved by other means than the list's own calls (an assistive
                    // tool): that is where the current row now is.
                    current_ = current.isValid() ? current.row() : -1;
                    currentSelected_ = current_ >= 0 && selectionModel()->isRowSelected(current_, {});
                }
                if (current.isValid() && (!previous.isValid() || current.row() != previous.row())) {
                    emit rowFocused();
                }
            });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        if (tracking() && !syncing_) {
            current_ = -1;
            currentSelected_ = false;
        }
    });
}

int ResultList::currentRow() const {
    if (tracking()) {
        return currentSelected_ ? current_ : -1;
    }
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), {})) {
        return current.row();
    }
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ResultList::setCurrentRow(int row) {
    if (row == -1) {
        if (tracking()) {
            current_ = -1;
            currentSelected_ = false;
        } else {
            selectionModel()->clear();
        }
        return;
    }
    if (row < 0 || row >= model_.size()) {
        return;
    }
    if (tracking()) {
        // As the selection model does: a new current row is news, the same one is not.
        const bool moved = row != current_;
        current_ = row;
        currentSelected_ = true;
        if (moved) {
            emit rowFocused();
        }
        return;
    }
    const StayInPlace stay(*this);
    selectionModel()->setCurrentIndex(model_.index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ResultList::deleteRow(int row) {
    if (row < 0 || row >= model_.size()) {
        return;
    }
    if (tracking() && row == current_ && model_.size() == 1) {
        // The last row going: the view's own rule decides what stays current.
        stopTracking();
        deleteRow(row);
        startTracking();
        return;
    }
    if (tracking()) {
        // As the view does, before the row goes: the next row becomes current, or
        // the one before when there is no next, selected.
        if (row == current_) {
            current_ = row + 1 < model_.size() ? row + 1 : row - 1;
            currentSelected_ = true;
            emit rowFocused();
        }
        model_.deleteRow(row);
        if (current_ > row) {
            --current_;
        }
        return;
    }
    // Deleting the current row makes a neighbour current.
    const StayInPlace stay(*this);
    model_.deleteRow(row);
}

void ResultList::holdRepaints(bool held) {
    if (held == repaintsHeld_) {
        return;
    }
    repaintsHeld_ = held;
    if (held) {
        setUpdatesEnabled(false);
        startTracking();
        return;
    }
    stopTracking();
    setUpdatesEnabled(true);
    if (geometriesStale_) {
        updateGeometries();
    }
}

void ResultList::startTracking() {
    const QModelIndex current = currentIndex();
    current_ = current.isValid() ? current.row() : -1;
    currentSelected_ = current_ >= 0 && selectionModel()->isRowSelected(current_, {});
    // A selection the list's own calls never make (another row than the current
    // one) is left to the view.
    if (currentRow() != (currentSelected_ ? current_ : -1)) {
        return;
    }
    model_.deferViews(true);
}

void ResultList::stopTracking() {
    syncView();
    model_.deferViews(false);
}

void ResultList::syncView() {
    if (!tracking()) {
        return;
    }
    syncing_ = true;
    const StayInPlace stay(*this);
    model_.showRows();
    if (current_ < 0) {
        selectionModel()->clear();
    } else {
        selectionModel()->setCurrentIndex(model_.index(current_, 0),
                                          currentSelected_
                                              ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                              : QItemSelectionModel::Clear);
    }
    syncing_ = false;
}

bool ResultList::event(QEvent* event) {
    if (!tracking() || !event->isInputEvent()) {
        return QTableView::event(event);
    }
    return handleInput([this, event] { return QTableView::event(event); });
}

bool ResultList::viewportEvent(QEvent* event) {
    if (!tracking() || !event->isInputEvent()) {
        return QTableView::viewportEvent(event);
    }
    return handleInput([this, event] { return QTableView::viewportEvent(event); });
}

// The user acts on what the list shows: the view catches up and handles the event
// itself, and the list takes the current row back from it afterwards.
bool ResultList::handleInput(const std::function<bool()>& handle) {
    stopTracking();
    const bool handled = handle();
    if (repaintsHeld_ && !tracking()) {
        startTracking();
    }
    return handled;
}

void ResultList::updateGeometries() {
    if (repaintsHeld_) {
        geometriesStale_ = true;
        return;
    }
    geometriesStale_ = false;
    QTableView::updateGeometries();
}

// A query moves the current row to each row it adds and deletes current rows. The
// view stays where it stands (the top of the list) instead of following, so what
// the user reads first when the query ends is its first rows; the user's own moves
// (keys, clicks) still bring the current row into view.
ResultList::StayInPlace::StayInPlace(ResultList& list) : list_(list), following_(list.hasAutoScroll()) {
    list_.setAutoScroll(false);
}

ResultList::StayInPlace::~StayInPlace() { list_.setAutoScroll(following_); }

void ResultList::mousePressEvent(QMouseEvent* event) {
    // A press on the empty area below the rows deselects, so that no row is current.
    if (!indexAt(event->position().toPoint()).isValid()) {
        selectionModel()->clear();
    }
    QTableView::mousePressEvent(event);
}

void ResultList::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit listClicked();
    } else if (event->button() == Qt::RightButton && viewport()->rect().contains(event->position().toPoint())) {
        int modifiers = 0;
        if (event->modifiers() & Qt::ShiftModifier) {
            modifiers |= 1;
        }
        if (event->modifiers() & Qt::ControlModifier) {
            modifiers |= 2;
        }
        if (event->modifiers() & Qt::AltModifier) {
            modifiers |= 4;
        }
        const QPoint at = event->position().toPoint();
        emit rightButtonReleased(at.x(), at.y(), modifiers);
    }
}
