#include "skin/skin_hint.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

namespace z472 {
namespace {

// Long enough to count as "until hidden"; the mouse handling hides the balloon itself.
constexpr int kBalloonShowMs = 60 * 60 * 1000;

QString g_header;
QString g_shownText;  // the tooltip text that carries g_header

QString BoldHeader(const QString& header) {
    QString html = header.toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<b>") + html + QLatin1String("</b>");
}

// Qt's tooltip window, to put its corner exactly on the anchor.
QWidget* TooltipWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("qtooltip_label")) return w;
    return nullptr;
}

}  // namespace

void ShowBalloonHint(QWidget* form, QPoint anchor, bool openDown, const QString& header) {
    if (!form || header.isEmpty()) return;
    const QPoint global = form->mapToGlobal(anchor);
    g_shownText = BoldHeader(header);
    g_header = header;
    QToolTip::showText(global, g_shownText, form, QRect(), kBalloonShowMs);
    if (QWidget* tip = TooltipWindow()) {
        tip->adjustSize();
        tip->move(openDown ? global
                           : QPoint(global.x(), global.y() - tip->frameGeometry().height()));
    }
}

void HideBalloonHint() {
    if (IsBalloonHintShowing()) QToolTip::hideText();
    g_header.clear();
    g_shownText.clear();
}

bool IsBalloonHintShowing() {
    return !g_header.isEmpty() && QToolTip::isVisible() && QToolTip::text() == g_shownText;
}

QString BalloonHintHeader() {
    return IsBalloonHintShowing() ? g_header : QString();
}

}  // namespace z472
