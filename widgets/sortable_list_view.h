// The report-style list of the main window: grid lines, whole-row selection, and a header whose
// clicks ask the owner to reorder the rows (the owner's model sorts its data, not a proxy view,
// because fleet operations walk the rows in the order shown).
#pragma once

#include <QTableView>

namespace lp {

class SortableListView : public QTableView {
    Q_OBJECT
public:
    explicit SortableListView(QWidget* parent = nullptr);

signals:
    void sortRequested(int column, bool ascending);
    void rowClicked(int row);        // -1 when the click hit no row
    void rowDoubleClicked(int row);
    void rowRightClicked(int row, QPoint global_pos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    int sort_column_ = -1;
    bool ascending_ = true;
};

}  // namespace lp
