/*
 * Shows an OptionList as a combo box. RowModel exposes the list's rows and keeps a hint per row,
 * RowDelegate paints each dropped row as cells across the list's layout columns, and paintEvent
 * draws the closed face with the list's selected text. When the list's display changes, the model
 * catches up with appended rows and the current index follows the list without signalling. A
 * user's activation goes back to the list through choose(). A filter on the drop-down's viewport
 * turns the hovered row's hint into the viewport's tooltip.
 */
#include "optionlistbox.h"

#include "bevel.h"
#include "uifont.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyledItemDelegate>

namespace sorvane {

namespace {

const QColor ListText = Rgb(0x464646);
const QColor GreyedText = Rgb(0xAAAAAA);
// Width of the arrow strip at the box's right edge; paintEvent also sizes the text area from it.
constexpr int ArrowWidth = 15;

// The list's rows as an item model for the drop-down.
class RowModel : public QAbstractListModel
{
public:
    // The row count is cached so that followList can tell when the list has grown; views learn of
    // new rows only through followList.
    RowModel(OptionList &list, QObject *parent)
        : QAbstractListModel(parent)
        , m_list(list)
        , m_rowCount(list.rowCount())
    {
    }

    // A flat list: a valid parent has no child rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rowCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return m_list.rowText(index.row());
        // A row without a hint yields an empty string, which the viewport filter turns into no
        // tooltip.
        if (role == Qt::ToolTipRole)
            return m_hints.value(index.row());
        return {};
    }

    // A row counts as greyed while it has any entry; setHint never stores an empty hint, so greyed
    // rows are exactly the rows with a hint.
    bool greyed(int row) const { return m_hints.contains(row); }

    void setHint(int row, const QString &hint)
    {
        // Setting the hint a row already has, including an empty hint on a row without one,
        // changes nothing and emits nothing.
        if (m_hints.value(row) == hint)
            return;
        if (hint.isEmpty())
            m_hints.remove(row);
        else
            m_hints.insert(row, hint);
        // The signal makes the view repaint the row in its new grey or normal colour.
        Q_EMIT dataChanged(index(row), index(row));
    }

    // Rows are only ever appended.
    void followList()
    {
        if (m_list.rowCount() == m_rowCount)
            return;
        // A reset makes attached views drop and reread every row, so any number of appended rows
        // shows at once.
        beginResetModel();
        m_rowCount = m_list.rowCount();
        endResetModel();
    }

private:
    OptionList &m_list;
    int m_rowCount;
    QHash<int, QString> m_hints; // greyed rows and why
};

// One row of the drop-down: a cell per layout column, filled with the
// column's background; the chosen row in the system's highlight colours.
class RowDelegate : public QStyledItemDelegate
{
public:
    RowDelegate(OptionList &list, const RowModel &model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_list(list)
        , m_model(model)
    {
    }

    // Every row is the sum of the column widths by the fixed row height, whatever its text;
    // columns of 40 and 60 give 100 x 13.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        int width = 0;
        for (const ListColumn &column : m_list.columns())
            width += column.width;
        return {width, OptionListBox::RowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The chosen row alone: the drop-down chooses the row the pointer
        // moves onto, while a row the wheel brings under a resting pointer
        // is only hovered and would make a second highlight.
        const bool highlighted = option.state & QStyle::State_Selected;
        const QList<ListColumn> &columns = m_list.columns();
        painter->save();
        painter->setFont(UiFont(11));
        int left = option.rect.left();
        for (int column = 0; column < columns.size(); ++column) {
            const bool last = column == columns.size() - 1;
            // The last column stretches to the row's right edge. With the row spanning x 0..119
            // and the last column at left 100 and 10 wide, right is max(120, 110) = 120, so no
            // unfilled gap remains.
            const int right = last ? qMax(option.rect.right() + 1, left + columns[column].width)
                                   : left + columns[column].width;
            const QRect cell(left, option.rect.top(), right - left, option.rect.height());
            painter->fillRect(cell, highlighted ? option.palette.color(QPalette::Highlight)
                                                : Rgb(columns[column].background));
            painter->setPen(highlighted                  ? option.palette.color(QPalette::HighlightedText)
                            : m_model.greyed(index.row()) ? GreyedText
                                                          : ListText);
            // One pixel of indent keeps the text off the cell's left edge.
            painter->drawText(cell.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              m_list.shownColumnText(index.row(), column));
            left = right;
        }
        painter->restore();
    }

private:
    OptionList &m_list;
    const RowModel &m_model;
};

// Drops the list below the box, as many rows as fit up to the maximum,
// whatever the platform style's own habit is.
class DropBelowStyle : public QProxyStyle
{
public:
    // Answering 0 to the combo popup hint selects the plain list-view drop-down instead of a
    // menu-like popup placed over the current item.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// The model is set before the delegate and before showList, so that the delegate and the first
// current index see the list's rows.
OptionListBox::OptionListBox(OptionList &list, QWidget *parent)
    : QComboBox(parent)
    , m_list(list)
{
    auto *model = new RowModel(list, this);
    m_rows = model;
    // All boxes share one style instance, which ProgramStyle creates on first use.
    setStyle(ProgramStyle<DropBelowStyle>());
    setModel(model);
    setItemDelegate(new RowDelegate(list, *model, this));
    setMaxVisibleItems(MaximumShownRows);
    setFont(UiFont(11));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Eliding is turned off; RowDelegate draws each cell's text itself, clipped to the cell.
    view()->setTextElideMode(Qt::ElideNone);
    showList();
    // The model is brought up to date before showList sets the index, so an index on a newly
    // appended row is valid.
    connect(&list, &OptionList::displayChanged, this, [this, model] {
        model->followList();
        showList();
    });
    // activated is emitted only for a user's choice, so programmatic index changes never reach
    // choose().
    connect(this, &QComboBox::activated, this, [this](int row) { m_list.choose(row); });
    // The filter watches the drop-down's viewport, where mouse moves over the rows arrive.
    view()->viewport()->installEventFilter(this);
}

// In the dropped list, the hint is that of the row under the pointer.
bool OptionListBox::eventFilter(QObject *watched, QEvent *event)
{
    // The tooltip belongs to the viewport as a whole, so it is reset on each move to the hint of
    // the row under the pointer; a spot with no row gives an empty tooltip.
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            view()->viewport()->setToolTip(view()->indexAt(at).data(Qt::ToolTipRole).toString());
        } else if (event->type() == QEvent::Leave) {
            // Cleared on leaving so that a stale hint does not show when the pointer re-enters
            // elsewhere.
            view()->viewport()->setToolTip({});
        }
    }
    // Every event, handled here or not, goes on to QComboBox's own filtering.
    return QComboBox::eventFilter(watched, event);
}

void OptionListBox::setBackground(const QColor &colour)
{
    // Only a real change triggers a repaint.
    if (colour == m_background)
        return;
    m_background = colour;
    update();
}

void OptionListBox::setRowHint(int row, const QString &hint)
{
    // The cast holds because m_rows is set only in the constructor, to the RowModel made there.
    static_cast<RowModel *>(m_rows)->setHint(row, hint);
}

// Matches the width RowDelegate gives every row.
int OptionListBox::dropDownWidth() const
{
    int width = 0;
    for (const ListColumn &column : m_list.columns())
        width += column.width;
    return width;
}

void OptionListBox::showPopup()
{
    // Every column shows whole, beside the scroll bar when there is one.
    const int scrollBar = count() > maxVisibleItems() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // Twice the frame width covers the view's frame on both sides.
    view()->setMinimumWidth(dropDownWidth() + scrollBar + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

void OptionListBox::showList()
{
    // The blocker silences the box's index-change signals while the index follows the list, and is
    // released at the end of the scope.
    const QSignalBlocker quiet(this);
    setCurrentIndex(m_list.itemIndex());
    update();
}

void OptionListBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The outline rectangle is one pixel smaller so that the one-pixel pen stays inside the widget
    // at the right and bottom.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), m_background);
    painter.setPen(Rgb(0x7A7A7A));
    painter.drawRect(box);

    // The strip sits inside the frame: one pixel in from the right, top and bottom.
    const QRect arrow(width() - ArrowWidth - 1, 1, ArrowWidth, height() - 2);
    painter.fillRect(arrow, Rgb(0xE8E8E8));
    painter.setPen(Rgb(0xB0B0B0));
    painter.drawLine(arrow.topLeft(), arrow.bottomLeft());
    // The tip lies just below and right of the strip's centre; the triangle is 8 pixels wide and 4
    // high, pointing down.
    const QPoint tip(arrow.center().x() + 1, arrow.center().y() + 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? Rgb(0x464646) : Rgb(0xA0A0A0));
    painter.drawPolygon(QPolygon({tip, tip + QPoint(-4, -4), tip + QPoint(4, -4)}));
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The text area starts inside the frame and ends one pixel short of the strip's divider line.
    const QRect text(2, 2, arrow.left() - 3, height() - 4);
    painter.setPen(isEnabled() ? Rgb(0x464646) : palette().color(QPalette::Disabled, QPalette::Text));
    // The face shows the list's own selected text, not the combo's current item text.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_list.shownSelectedText());
    if (hasFocus()) // a mark of our own: a platform's may tint the face and hide its cue colour
        DrawFocusMark(painter, text.adjusted(-1, -1, 0, 1), ListText);
}

} // namespace sorvane
