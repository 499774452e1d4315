/*
 * Sets up the source list's font, single selection, read-only rows and white-on-black colours, and
 * fixes every row's height through a delegate. paintEvent lets QListView paint and then, while the
 * list has the focus and no rows, draws a focus mark where the first row would be.
 */
#include "sourcelistview.h"

#include "bevel.h"
#include "uifont.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace sorvane {

namespace {

class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style's width is kept; only the height is fixed, which matches the uniform item
        // sizes the view is told to assume.
        return {QStyledItemDelegate::sizeHint(option, index).width(), SourceListView::RowHeight};
    }
};

} // namespace

SourceListView::SourceListView(QWidget *parent)
    : QListView(parent)
{
    setFont(UiFont(11));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setItemDelegate(new RowDelegate(this));
    SetEnabledColour(*this, QPalette::Base, Qt::white);
    SetEnabledColour(*this, QPalette::Text, Qt::black);
}

void SourceListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // No model counts as no rows, so the mark is drawn then too.
    if (!hasFocus() || (model() && model()->rowCount(rootIndex()) > 0))
        return;
    QPainter painter(viewport());
    DrawFocusMark(painter, QRect(0, 0, viewport()->width(), RowHeight), palette().color(QPalette::Text));
}

} // namespace sorvane
