#pragma once

#include <QListView>

namespace sorvane {

// The source list: black 11-pixel rows of one line each on white, one row
// selectable at a time. With the focus and no row, it marks the focus on its
// first row's place, so the focus is seen on an empty list too.
class SourceListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 11;

    explicit SourceListView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace sorvane
