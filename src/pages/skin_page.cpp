/*
 * Runs the owner's callback, then frees the skin, and forwards front, hover and font calls to that
 * skin.
 */
#include "pages/skin_page.h"

#include "skin/skin_mouse.h"

namespace z472::pages {

SkinPage::~SkinPage() {
    // Runs before FreeSkin, while the skin still exists.
    if (onGone_) onGone_();
    FreeSkin(skin_);
}

void SkinPage::BringToFront() {
    BringImageToFront(skin_.get());
}

void SkinPage::ResetHover() {
    z472::ResetHover(skin_.get());
}

void SkinPage::SetFontFace(const std::u16string& fontName, int charset) {
    z472::SetFontFace(skin_.get(), QString::fromStdU16String(fontName), charset, true);
}

}  // namespace z472::pages
