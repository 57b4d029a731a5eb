/*
 * Sets up a read-only table with single whole-row selection and clickable headers, and turns
 * clicks into signals. A header click flips or resets the direction, shows the indicator and emits
 * sortRequested; the owner does the reordering.
 */
#include "widgets/sortable_list_view.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace lp {

SortableListView::SortableListView(QWidget* parent) : QTableView(parent) {
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The same column again reverses the order, and a new column starts ascending: clicking
        // column 2 twice gives ascending, then descending.
        ascending_ = column == sort_column_ ? !ascending_ : true;
        sort_column_ = column;
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
        emit sortRequested(column, ascending_);
    });
}

void SortableListView::mousePressEvent(QMouseEvent* e) {
    // The base handler runs first, so the clicked row is already selected when the signals go out.
    QTableView::mousePressEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    // A click below the last row clears the selection and reports row -1.
    if (row < 0) clearSelection();
    if (e->button() == Qt::LeftButton) emit rowClicked(row);
    if (e->button() == Qt::RightButton) emit rowRightClicked(row, e->globalPosition().toPoint());
}

void SortableListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    if (index.isValid() && e->button() == Qt::LeftButton) emit rowDoubleClicked(index.row());
}

}  // namespace lp
