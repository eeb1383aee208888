/*
 * Builds and fills the two skinned list boxes of the macro manager. The event list's icons are
 * painted once into cached 16 x 16 images. EventColumnsOf measures the skin's column elements
 * relative to the list's text rectangle, and MacroEventDelegate paints each row from the skin
 * background and those columns. ShowMacroList and ShowEventList copy a MacroStore or
 * MacroEventList into its QListWidget with signals blocked. ReadEventSelection copies the user's
 * selection, current row and scroll position back into the model, so the widgets mirror the models
 * rather than hold state of their own.
 */
#include "macro/macro_list_views.h"

#include <array>

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>

#include "core/macro_store.h"
#include "skin/names/macro_manager_names.h"
#include "skin/skin.h"
#include "skin/skin_caption.h"

namespace z472::macro {
namespace {

namespace items = names::macro_manager;

// Row height used when the skin gives none or gives one below 1.
constexpr int kDefaultRowHeight = 16;
const QColor kIconInk(0xC0, 0xC0, 0xC0);
const QColor kIconAccent(0xE0, 0x28, 0x2E);

// Transparent canvas for each icon, so the row background shows around the drawing.
QImage NewIcon() {
    QImage image(kEventIconSize, kEventIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A key cap seen from above with two rows of keys.
QImage KeyboardIcon() {
    QImage image = NewIcon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kIconInk, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 8), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kIconInk);
    for (int x = 0; x < 4; ++x) p.drawRect(QRectF(3.5 + 2.5 * x, 6.5, 1.5, 1.5));
    p.drawRect(QRectF(5, 9.5, 6, 1.5));
    return image;
}

// A clock face.
QImage ClockIcon() {
    QImage image = NewIcon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kIconInk, 1.2));
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
    p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
    return image;
}

// A mouse with its button line.
QImage MouseIcon() {
    QImage image = NewIcon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kIconInk, 1.2));
    p.drawRoundedRect(QRectF(4, 1.5, 8, 13), 4, 4);
    p.drawLine(QPointF(8, 1.5), QPointF(8, 6));
    p.drawLine(QPointF(4, 6), QPointF(12, 6));
    return image;
}

// An arrow pointing down (a press) or up (a release).
QImage ArrowIcon(bool down) {
    QImage image = NewIcon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = down ? kIconAccent : kIconInk;
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    // The three values flip with the direction. A press draws the shaft from y 3 to a tip at 13,
    // with barbs running back to y 9; a release puts the tip at 3 with barbs at y 7.
    const qreal tip = down ? 13 : 3, tail = down ? 3 : 13, head = down ? -4 : 4;
    p.drawLine(QPointF(8, tail), QPointF(8, tip));
    p.drawLine(QPointF(8, tip), QPointF(4.5, tip + head));
    p.drawLine(QPointF(8, tip), QPointF(11.5, tip + head));
    return image;
}

// An hourglass.
QImage HourglassIcon() {
    QImage image = NewIcon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kIconInk, 1.2));
    // The path crosses itself between the two horizontal edges, which gives the two cones.
    QPainterPath glass;
    glass.moveTo(4, 2.5);
    glass.lineTo(12, 2.5);
    glass.lineTo(4, 13.5);
    glass.lineTo(12, 13.5);
    glass.closeSubpath();
    p.drawPath(glass);
    return image;
}

// Turns a column's list-relative left and width into a cell of the row, keeping the row's full
// height.
QRect ColumnRect(const QRect& row, int left, int width) {
    return QRect(row.left() + left, row.top(), width, row.height());
}

void DrawIcon(QPainter* painter, const QRect& cell, EventIcon icon) {
    // Cells smaller than the icon get nothing rather than a clipped icon. Otherwise the icon is
    // centred: a 24 x 16 cell at x 40 draws it at x 44.
    if (cell.width() < kEventIconSize || cell.height() < kEventIconSize) return;
    const QPoint at(cell.left() + (cell.width() - kEventIconSize) / 2,
                    cell.top() + (cell.height() - kEventIconSize) / 2);
    painter->drawImage(at, EventIconImage(icon));
}

}  // namespace

const QImage& EventIconImage(EventIcon icon) {
    // Built on first use and kept. The enumerator's value is the index, so this order must match
    // EventIcon: keyboard, delay device (clock), mouse, down, up, delay action (hourglass).
    static const std::array<QImage, 6> icons = {KeyboardIcon(),  ClockIcon(),      MouseIcon(),
                                                ArrowIcon(true), ArrowIcon(false), HourglassIcon()};
    return icons[static_cast<std::size_t>(icon)];
}

EventIcon DeviceIconOf(MacroEntryKind kind) {
    // Delays show the clock, both mouse kinds show the mouse, and every other kind shows the
    // keyboard.
    switch (kind) {
        case MacroEntryKind::kDelay:
            return EventIcon::kDelayDevice;
        case MacroEntryKind::kMousePress:
        case MacroEntryKind::kMouseRelease:
            return EventIcon::kMouse;
        default:
            return EventIcon::kKeyboard;
    }
}

EventIcon ActionIconOf(MacroEntryKind kind) {
    // Delays show the hourglass, both releases show the up arrow, and every other kind shows the
    // down arrow.
    switch (kind) {
        case MacroEntryKind::kDelay:
            return EventIcon::kDelayAction;
        case MacroEntryKind::kKeyRelease:
        case MacroEntryKind::kMouseRelease:
            return EventIcon::kUp;
        default:
            return EventIcon::kDown;
    }
}

EventColumns EventColumnsOf(TSkin* skin) {
    EventColumns columns;
    const TSkinButton* list = FindButton(skin, items::kEventList);
    // Without the list element, every column keeps width 0 and the delegate draws only the
    // background.
    if (!list) return columns;
    const int origin = list->TextRect.left;
    const auto column = [&](std::string_view name, int& left, int& width) {
        const TSkinButton* b = FindButton(skin, name);
        if (!b) return;
        // Example: with the list's text rectangle at x 100 and the key element spanning 180 to
        // 300, keyLeft is 80 and keyWidth is 120. Negative widths become 0, which hides the
        // column.
        left = b->Main.Rect.left - origin;
        width = std::max(0, b->Main.Rect.width());
    };
    column(items::kColumnNo, columns.noLeft, columns.noWidth);
    column(items::kColumnDevice, columns.deviceLeft, columns.deviceWidth);
    column(items::kColumnAction, columns.actionLeft, columns.actionWidth);
    column(items::kColumnKey, columns.keyLeft, columns.keyWidth);
    const TSkinButton* key = FindButton(skin, items::kColumnKey);
    const int height = key ? key->Main.Rect.height() : 0;
    columns.rowHeight = height < 1 ? kDefaultRowHeight : height;
    return columns;
}

MacroEventDelegate::MacroEventDelegate(const SkinListLook& look, const EventColumns& columns,
                                       QObject* parent)
    : TSkinListDelegate(look, parent), columns_(columns) {}

void MacroEventDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The row is composed off-screen: first the base colour, then the part of the skin background
    // under the row rectangle, then the selection tint. It is drawn in one go so that the tint
    // touches only this row.
    const QRect r = option.rect;
    if (r.isEmpty()) return;
    QImage row(r.size(), QImage::Format_RGB32);
    row.fill(option.palette.color(QPalette::Base));
    if (!background().isNull()) {
        QPainter p(&row);
        p.drawImage(QPoint(0, 0), background(), r);
    }
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) TintSelectedRect(row, row.rect(), look().SelectionTint);
    painter->drawImage(r.topLeft(), row);

    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    // Disabled takes precedence over selected.
    const SkinColour colour = !enabled   ? look().DisabledTextColour
                              : selected ? look().SelectedTextColour
                                         : look().TextColour;
    const auto kind = static_cast<MacroEntryKind>(index.data(kEventKindRole).toInt());
    const EventColumns& c = columns_;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(SkinColourToQColor(colour));
    const QFontMetrics metrics(option.font);
    // Row numbers are shown counting from 1.
    if (c.noWidth > 0) {
        const QRect cell = ColumnRect(r, c.noLeft, c.noWidth);
        painter->drawText(
            cell, Qt::AlignCenter | Qt::TextSingleLine,
            metrics.elidedText(QString::number(index.row() + 1), Qt::ElideRight, cell.width()));
    }
    if (c.deviceWidth > 0)
        DrawIcon(painter, ColumnRect(r, c.deviceLeft, c.deviceWidth), DeviceIconOf(kind));
    if (c.actionWidth > 0)
        DrawIcon(painter, ColumnRect(r, c.actionLeft, c.actionWidth), ActionIconOf(kind));
    if (c.keyWidth > 0) {
        // Cut at the column and at the row's end, whichever comes first.
        QRect cell = ColumnRect(r, c.keyLeft, c.keyWidth).intersected(r);
        // The indent is applied after cutting to the row, so it shrinks the visible text width.
        cell.setLeft(cell.left() + look().TextIndent);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             std::max(0, cell.width())));
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The dotted frame appears only while the view itself has focus, so a current row in an
    // unfocused list shows no frame.
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        painter->setPen(QPen(SkinColourToQColor(colour), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

bool MakeMacroListBox(QListWidget* list, TSkin* skin) {
    SkinListLook look;
    const TSkinButton* height = FindButton(skin, items::kMacroListItemHeight);
    // Uses the height of the item-height element when it has one above 0, and 16 otherwise.
    look.RowHeight =
        height && height->Main.Rect.height() > 0 ? height->Main.Rect.height() : kDefaultRowHeight;
    if (!MakeSkinListBox(list, skin, items::kMacroList, look)) return false;
    // Single selection, matching the store's one selected macro.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return true;
}

bool MakeEventListBox(QListWidget* list, TSkin* skin) {
    const EventColumns columns = EventColumnsOf(skin);
    SkinListLook look;
    look.RowHeight = columns.rowHeight;
    const auto makeDelegate = [&columns](const SkinListLook& l, QObject* parent) {
        return new MacroEventDelegate(l, columns, parent);
    };
    if (!MakeSkinListBox(list, skin, items::kEventList, look, makeDelegate)) return false;
    // Extended selection lets several events be picked for delete and move.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return true;
}

void ShowMacroList(QListWidget* list, const MacroStore& store) {
    // Keeps currentRowChanged from reaching the manager while the list is being filled.
    const QSignalBlocker block(list);
    const std::vector<std::u16string> names = store.entries();
    // Rebuilds the items only when the count differs; otherwise it renames them in place, which
    // keeps the existing items.
    if (list->count() != static_cast<int>(names.size())) {
        list->clear();
        for (const std::u16string& name : names) list->addItem(QString::fromStdU16String(name));
    } else {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(QString::fromStdU16String(names[static_cast<std::size_t>(i)]));
    }
    const int selected = store.selected();
    // A selected index outside the list, including -1, clears both the selection and the current
    // row.
    if (selected >= 0 && selected < list->count()) {
        list->setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
        list->scrollToItem(list->item(selected));
    } else {
        list->clearSelection();
        list->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
}

void ShowEventList(QListWidget* list, MacroEventList& model) {
    const QSignalBlocker block(list);
    // The selection model has its own signals, so it is blocked too; otherwise the changes below
    // would return to the manager as user selection.
    const QSignalBlocker blockSelection(list->selectionModel());
    const int rowHeight = [&] {
        auto* delegate = SkinListDelegate(list);
        return delegate ? std::max(1, delegate->look().RowHeight) : kDefaultRowHeight;
    }();
    // The model learns how many rows fit, with at least 1. A 160-pixel viewport with 16-pixel rows
    // gives 10.
    model.setVisibleRows(std::max(1, list->viewport()->height() / rowHeight));
    while (list->count() > model.size()) delete list->takeItem(list->count() - 1);
    while (list->count() < model.size()) list->addItem(QString());
    // The count already matches model.size(), so items are reused and only their text and roles
    // are rewritten.
    for (int i = 0; i < model.size(); ++i) {
        const MacroEntry& entry = model.at(i);
        QListWidgetItem* item = list->item(i);
        item->setText(QString::fromStdU16String(entry.text));
        item->setData(kEventWordRole, entry.word);
        item->setData(kEventKindRole, static_cast<int>(entry.kind));
    }
    QItemSelectionModel* selection = list->selectionModel();
    // NoUpdate moves the current index without changing the selection, which is then set item by
    // item.
    if (model.validCurrent())
        selection->setCurrentIndex(list->model()->index(model.current(), 0),
                                   QItemSelectionModel::NoUpdate);
    else
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    for (int i = 0; i < model.size(); ++i) list->item(i)->setSelected(model.at(i).selected);
    // The view scrolls per item, so the scroll value is the model's top row.
    list->verticalScrollBar()->setValue(model.topRow());
    list->viewport()->update();
}

void ReadEventSelection(const QListWidget* list, MacroEventList& model) {
    // Copies only the rows that both the view and the model have.
    const int n = std::min(list->count(), model.size());
    for (int i = 0; i < n; ++i) model.setSelected(i, list->item(i)->isSelected());
    const int current = list->currentRow();
    // A current row outside the model becomes -1.
    model.setCurrent(current >= 0 && current < model.size() ? current : -1);
    model.setTopRow(list->verticalScrollBar()->value());
}

}  // namespace z472::macro
