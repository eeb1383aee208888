/*
 * Turns a stock item view into a skinned list over a skin item's text rectangle. MakeSkinListBox
 * places and styles the view and installs a TSkinListDelegate holding the Normal picture under the
 * list. It also adds an event filter on the viewport that paints that picture before the rows. The
 * delegate then paints each row from the same picture, tinted when selected, with the text on top.
 * Calling it again replaces the delegate and the filter rather than stacking them.
 */
#include "skin/skin_list_box.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include "skin/skin_caption.h"
#include "skin/skin_scroll_bar.h"

namespace z472 {
namespace {

// Object name by which a later MakeSkinListBox call finds and removes the filter it installed
// before.
constexpr const char* kBackgroundPainterName = "z472SkinListBackground";

// Paints the delegate's background picture into the list's viewport before the view paints
// its rows, so the space below the last row shows the skin too.
class ListBackgroundPainter : public QObject {
public:
    ListBackgroundPainter(TSkinListDelegate* delegate, QObject* parent)
        : QObject(parent), delegate_(delegate) {
        setObjectName(QString::fromLatin1(kBackgroundPainterName));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The QPointer turns null once the delegate is deleted, so a filter left behind then
        // paints nothing.
        if (event->type() == QEvent::Paint && delegate_ && !delegate_->background().isNull()) {
            auto* viewport = static_cast<QWidget*>(watched);
            QPainter painter(viewport);
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            painter.drawImage(area.topLeft(), delegate_->background(), area);
        }
        return false;  // the view paints its rows on top
    }

private:
    QPointer<TSkinListDelegate> delegate_;
};

// Where the picture point p of the skin's image lies in the coordinates of `widget`'s parent.
QPoint PictureToParent(const TSkin& skin, const QWidget& widget, QPoint p) {
    QWidget* parent = widget.parentWidget();
    const TSkinImage* image = skin.ImageControl;
    if (!parent || !image) return p;
    if (image->window() != parent->window()) return p;
    // Maps through window coordinates, so it works when the image control and the list have
    // different parents in one window. In another window, or without a parent or image control,
    // the point is returned as given.
    return parent->mapFrom(parent->window(), image->mapTo(image->window(), p));
}

}  // namespace

QRgb TintSelectedPixel(QRgb pixel, SkinColour tint) {
    const QRgb t = SkinColourToRgb(tint);
    // The weights add up to 256, so this is a weighted mean: channel 200 with tint 240 gives
    // (34400 + 20160) / 256 = 213.
    auto channel = [](int c, int tc) { return (172 * c + 84 * tc) / 256; };
    return qRgb(channel(qRed(pixel), qRed(t)), channel(qGreen(pixel), qGreen(t)),
                channel(qBlue(pixel), qBlue(t)));
}

void TintSelectedRect(QImage& image, const QRect& rect, SkinColour tint) {
    // Other formats are left untouched, since rows are read as 32-bit pixels.
    if (image.format() != QImage::Format_RGB32) return;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) row[x] = TintSelectedPixel(row[x], tint);
    }
}

TSkinListDelegate::TSkinListDelegate(const SkinListLook& look, QObject* parent)
    : QStyledItemDelegate(parent), look_(look) {}

QSize TSkinListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const int width = option.fontMetrics.horizontalAdvance(text) + 2 * look_.TextIndent;
    // Every row is RowHeight high, and the width leaves TextIndent on both sides of the text.
    return QSize(width, look_.RowHeight);
}

void TSkinListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect r = option.rect;
    if (r.isEmpty()) return;
    // The row's own piece of the background, so the tint never builds up.
    QImage row(r.size(), QImage::Format_RGB32);
    // The Base colour shows wherever the background picture does not cover the row.
    row.fill(option.palette.color(QPalette::Base));
    if (!background_.isNull()) {
        QPainter p(&row);
        p.drawImage(QPoint(0, 0), background_, r);
    }
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) TintSelectedRect(row, row.rect(), look_.SelectionTint);
    painter->drawImage(r.topLeft(), row);

    const bool enabled = (option.state & QStyle::State_Enabled) != 0;
    // A disabled row takes the disabled colour even when it is selected.
    const SkinColour colour = !enabled   ? look_.DisabledTextColour
                              : selected ? look_.SelectedTextColour
                                         : look_.TextColour;
    const QRect textRect = r.adjusted(look_.TextIndent, 0, 0, 0);
    // Elided to the space from the indent to the row's right edge; no indent is kept on the right.
    const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideRight, textRect.width());
    painter->save();
    painter->setFont(option.font);
    painter->setPen(SkinColourToQColor(colour));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The frame needs both the current row's focus state and the view itself holding focus.
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        QPen dotted(SkinColourToQColor(colour), 1, Qt::DotLine);
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        // Shrunk by one pixel so the frame's right and bottom lines fall inside the row.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

TSkinListDelegate* SkinListDelegate(const QAbstractItemView* list) {
    return list ? qobject_cast<TSkinListDelegate*>(list->itemDelegate()) : nullptr;
}

bool MakeSkinListBox(QAbstractItemView* list, TSkin* skin, std::string_view name,
                     const SkinListLook& look, const SkinListDelegateFactory& makeDelegate) {
    const TSkinButton* b = FindButton(skin, name);
    if (!list || !b) return false;
    const SkinRect& t = b->TextRect;
    // The text rectangle's top-left is moved into the list's parent coordinates, and its size is
    // kept.
    const QRect area(PictureToParent(*skin, *list, QPoint(t.left, t.top)),
                     QSize(t.width(), t.height()));

    list->setFrameShape(QFrame::NoFrame);
    list->setGeometry(area);
    QFont font(skin->FontFace);
    font.setPixelSize(FontPixelSize(look.FontSize));
    list->setFont(font);
    QPalette palette = list->palette();
    // The item's FillColour becomes the Base colour that the delegate fills each row with before
    // drawing the background.
    palette.setColor(QPalette::Base, SkinColourToQColor(b->FillColour));
    palette.setColor(QPalette::Text, SkinColourToQColor(look.TextColour));
    list->setPalette(palette);
    list->viewport()->setPalette(palette);

    // A new delegate each time: the look may differ from the last call.
    TSkinListDelegate* old = SkinListDelegate(list);
    TSkinListDelegate* delegate =
        makeDelegate ? makeDelegate(look, list) : new TSkinListDelegate(look, list);
    list->setItemDelegate(delegate);
    // The old delegate is deleted only after the view holds the new one.
    delete old;
    // Uniform sizes suit the delegate's fixed RowHeight.
    if (auto* listView = qobject_cast<QListView*>(list)) listView->setUniformItemSizes(true);
    // The picture under the list, in viewport coordinates (the list has no frame).
    delegate->setBackground(
        skin->NormalImage.isNull()
            ? QImage()
            : skin->NormalImage.copy(QRect(t.left, t.top, t.width(), t.height())));
    QWidget* viewport = list->viewport();
    auto* painter = viewport->findChild<ListBackgroundPainter*>(
        QString::fromLatin1(kBackgroundPainterName), Qt::FindDirectChildrenOnly);
    // Removes the filter of an earlier call so that only one background painter remains. The new
    // one is a child of the viewport and is deleted with it.
    if (painter) {
        viewport->removeEventFilter(painter);
        delete painter;
    }
    viewport->installEventFilter(new ListBackgroundPainter(delegate, viewport));
    AttachSkinScrollBar(list);
    list->viewport()->update();
    return true;
}

}  // namespace z472
