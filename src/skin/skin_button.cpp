#include "skin/skin_button.h"

#include <algorithm>
#include <cstdint>

#include "skin/skin_picture.h"

namespace z472 {

bool HitTest(const TSkinButton& b, const SkinRect& r, int x, int y) {
    if (r.isEmpty()) return false;
    if (HasSlant(b)) {
        // The rows of the slanted copy: the span between the two edges of row y.
        if (y < r.top || y >= r.bottom) return false;
        const std::int64_t outerLeft =
            std::min<std::int64_t>(r.left, std::int64_t{r.left} + b.SkewLeft);
        const std::int64_t outerRight =
            std::max<std::int64_t>(r.right, std::int64_t{r.right} + b.SkewRight);
        if (x < outerLeft || x >= outerRight) return false;
        return x >= SlantEdge(r.left, b.SkewLeft, y, r.top, r.bottom) &&
               x < SlantEdge(r.right, b.SkewRight, y, r.top, r.bottom);
    }
    if (r.contains(x, y)) return true;
    // A partner sharing the hit area (the two halves of an L-shaped key act as one).
    if (b.ShareHitArea && !b.PartnerRect.isEmpty() && b.PartnerRect.contains(x, y))
        return b.Partner == nullptr || b.Partner->Main.Rect.contains(x, y);
    return false;
}

FontLook StateLook(const TSkinButton& b) {
    if (!EffectivelyEnabled(b)) return flDisabled;
    if (b.Checked) return flDown;
    if (!b.Main.Hover) return flNormal;
    return b.Main.Pressed ? flDown : flOver;
}

}  // namespace z472
