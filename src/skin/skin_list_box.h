// Skinned list boxes: an ordinary list view (QListWidget, QListView, QTableWidget ...) laid
// over a rectangle of a skin picture so that the painted well shows through it. The rows are
// drawn on the skin's own picture: the background behind them is the Normal picture under
// the list, a selected row is that background tinted, the text is drawn in the skin's font
// and the window's text colours, and the scroll bars are the skinned ones
// (skin_scroll_bar.h).
//
//   auto* list = new QListWidget(form);
//   MakeSkinListBox(list, skin, "LIST_Macros");
#pragma once

#include <functional>
#include <string_view>

#include <QImage>
#include <QStyledItemDelegate>

#include "skin/skin.h"

class QAbstractItemView;

namespace z472 {

// The tint of a selected row: each channel c of the background becomes
// (172 x c + 84 x t) / 256 with the tint's channel t.
inline constexpr SkinColour kListSelectionTint = MakeSkinColour(166, 202, 240);

QRgb TintSelectedPixel(QRgb pixel, SkinColour tint);
// Tints every pixel of r (clipped to the picture) of an RGB32 picture.
void TintSelectedRect(QImage& image, const QRect& r, SkinColour tint);

struct SkinListLook {
    SkinColour TextColour = 0xC0C0C0;
    SkinColour SelectedTextColour = 0xFFFFFF;
    SkinColour DisabledTextColour = 0x4B4B4B;
    SkinColour SelectionTint = kListSelectionTint;
    int RowHeight = 18;  // pixels
    int TextIndent = 4;  // pixels from the row's left edge to the text
    int FontSize = 9;    // points, at 96 pixels per inch as the skin's captions
};

// Draws the rows of a skinned list: the background picture behind the row (tinted when the
// row is selected), then the item's text on one line, vertically centred, cut with an
// ellipsis at the row's end; the current row of a focused list gets a dotted focus frame.
class TSkinListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    TSkinListDelegate(const SkinListLook& look, QObject* parent = nullptr);

    // The picture behind the list's viewport, in viewport coordinates (a null picture: the
    // viewport's base colour).
    void setBackground(const QImage& background) { background_ = background; }
    const QImage& background() const { return background_; }
    const SkinListLook& look() const { return look_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    SkinListLook look_;
    QImage background_;
};

// Lays `list` over the text rectangle of the skin item `name` (moved by the place of the
// skin's image control on the form) and gives it the skinned look: no frame, the Normal
// picture under it as background, the delegate above with `look`, the skin's font, uniform
// rows, and skinned scroll bars when the sprite is available. Call it again after the skin
// was created anew. False (the list untouched) when there is no skin, no such item or no
// list. `makeDelegate` makes a delegate of another drawing (a subclass) in place of the
// plain one.
using SkinListDelegateFactory =
    std::function<TSkinListDelegate*(const SkinListLook& look, QObject* parent)>;
bool MakeSkinListBox(QAbstractItemView* list, TSkin* skin, std::string_view name,
                     const SkinListLook& look = {},
                     const SkinListDelegateFactory& makeDelegate = {});

// The delegate MakeSkinListBox gave the list, or null.
TSkinListDelegate* SkinListDelegate(const QAbstractItemView* list);

}  // namespace z472
