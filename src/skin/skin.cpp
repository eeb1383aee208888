#include "skin/skin.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "core/ini_file.h"
#include "core/installed_files.h"
#include "core/skin_button_line.h"
#include "skin/skin_draw.h"
#include "skin/skin_mouse.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

constexpr int kHoverWatchMs = 100;

// The pixel of an arrow picture that holds its transparent colour.
QPoint ArrowKeyPixel(int index, const QImage& picture) {
    const int w = picture.width();
    const int h = picture.height();
    switch (index) {
        case apUp:
        case apUpDisabled:
            return {0, h / 2};
        case apDown:
        case apDownDisabled:
            return {w - 1, h / 2};
        case apLeft:
        case apLeftDisabled:
            return {w / 2, 0};
        default:
            return {w / 2, h - 1};
    }
}

std::unique_ptr<TSkinButton> MakeButton(const SkinButtonDefinition& d, const QImage& normal) {
    auto b = std::make_unique<TSkinButton>();
    b->Name = d.name;
    b->IniRect = d.rect;
    b->Main.Rect = d.rect;
    b->TextRect = d.textRect;
    b->SkewLeft = d.skewLeft;
    b->SkewRight = d.skewRight;
    b->Once = d.once;
    // The picture under the button's centre gives the colour of controls laid over it,
    // and its inverse a caption colour that reads on it.
    const QRgb centre =
        normal.pixel(d.rect.left + d.rect.width() / 2, d.rect.top + d.rect.height() / 2);
    b->FillColour = RgbToSkinColour(centre);
    b->TextColour = b->FillColour ^ 0xFFFFFFu;
    for (FontSpec& font : b->Fonts) font.Colour = b->TextColour;
    return b;
}

// The form's mask: what TransparentColor leaves visible, cut by the Mask bitmap's region.
void ApplyFormShape(TSkin& skin) {
    if (!skin.Form) return;
    std::optional<QRegion> region;
    if (skin.TransparentColour) region = skin.TransparentRegion;
    if (skin.MaskRegion) region = region ? region->intersected(*skin.MaskRegion) : *skin.MaskRegion;
    if (region) {
        skin.Form->setMask(*region);
        skin.ShapedForm = true;
        skin.AppliedMask = *region;
    } else if (skin.ShapedForm) {
        skin.Form->clearMask();
        skin.ShapedForm = false;
    }
}

// The screen a rectangle of the desktop lies on (by its centre), else the primary one.
QRect ScreenGeometry(const QRect& target) {
    QScreen* screen = QGuiApplication::screenAt(target.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

}  // namespace

TSkin::~TSkin() {
    if (HoverTimer) HoverTimer->stop();
    HoverTimer.reset();
    CapturedButton = nullptr;
    if (ImageControl) {
        ImageControl->setMouseHook({});
        if (OwnsImageControl) {
            // The skin may be freed from inside one of the control's own mouse events.
            ImageControl->hide();
            ImageControl->deleteLater();
        }
    }
    // Unshape the form unless a newer skin of the form has shaped it since.
    if (ShapedForm && Form && Form->mask() == AppliedMask) Form->clearMask();
    Buttons.clear();
}

SkinPtr CreateSkin(const std::string& folder, const std::string& iniName, QWidget* form,
                   TSkinImage* image, SkinClickHandler onClick, int left, int top, int maxWidth,
                   int maxHeight) {
    auto skin = std::make_unique<TSkin>();
    skin->BackgroundDrag = true;
    skin->Form = form;
    skin->OnClick = std::move(onClick);

    const std::string name = SkinPath(iniName);
    const std::optional<IniFile> ini = IniFile::Load(folder + name);
    if (!ini) return nullptr;
    // Picture names are relative to the ini file's own folder ("Z472/" for the device pages).
    const std::string iniFolder = folder + name.substr(0, name.rfind('/') + 1);
    auto screenValue = [&](std::string_view key) {
        return ini->value("SCREEN", key).value_or(std::string());
    };
    auto picture = [&](std::string_view key) -> QImage {
        const std::string file = screenValue(key);
        return file.empty() ? QImage()
                            : LoadSkinPicture(iniFolder + SkinPath(file), maxWidth, maxHeight);
    };

    skin->NormalImage = picture("Normal");
    if (skin->NormalImage.isNull()) return nullptr;
    skin->TransparentColour = ParseSkinColourTriple(screenValue("TransparentColor"));
    skin->MaskPath = iniFolder + SkinPath(screenValue("Mask"));
    // A file named twice is decoded once; the looks keep only where they differ from
    // the Normal picture.
    // A look of the Normal picture's size in a plain bitmap is read straight into its tiles.
    std::map<std::string, QImage> decoded{{screenValue("Normal"), skin->NormalImage}};
    std::map<std::string, SkinLook> streamed;
    auto look = [&](std::string_view key) {
        const std::string file = screenValue(key);
        if (!file.empty() && !decoded.contains(file)) {
            if (const auto at = streamed.find(file); at != streamed.end()) return at->second;
            if (auto tiles = SkinLook::LoadOver(iniFolder + SkinPath(file), &skin->NormalImage))
                return streamed.emplace(file, std::move(*tiles)).first->second;
        }
        auto [at, added] = decoded.try_emplace(file);
        if (added) at->second = picture(key);
        return SkinLook(at->second, &skin->NormalImage);
    };
    skin->OverImage = look("Over");
    skin->DownImage = look("Down");
    skin->DisableImage = look("Disable");
    skin->HideImage = look("Hide");
    skin->ColorMaskImage = picture("ColorMask");
    const int offsetX = ParseIniInteger(screenValue("OffsetX")).value_or(0);
    const int offsetY = ParseIniInteger(screenValue("OffsetY")).value_or(0);

    // The slider thumbs always come from the skins folder itself, never cut.
    for (int i = 0; i < static_cast<int>(kArrowPictureFiles.size()); ++i) {
        QImage& arrow = skin->ArrowImages[i];
        arrow = LoadSkinPicture(folder + kArrowPictureFiles[i]);
        skin->ArrowKeyColours[i] =
            arrow.isNull() ? 0 : RgbToSkinColour(arrow.pixel(ArrowKeyPixel(i, arrow)));
    }

    skin->HoverTimer = std::make_unique<QTimer>();
    skin->HoverTimer->setInterval(kHoverWatchMs);

    if (image) {
        skin->ImageControl = image;
    } else if (form) {
        skin->ImageControl = new TSkinImage(form);
        skin->OwnsImageControl = true;
    }
    if (skin->ImageControl) {
        skin->ImageControl->setEnabled(true);
        skin->ImageControl->unsetCursor();
        skin->ImageControl->setVisible(true);
        AttachMouseHandling(skin.get());  // mouse events and the hover watch
    }

    for (const auto& [key, value] : ini->entries("BUTTONPOS")) {
        if (value.empty()) continue;
        const auto definition = ParseSkinButtonLine(
            value, offsetX, offsetY, skin->NormalImage.width(), skin->NormalImage.height());
        if (definition) skin->Buttons.push_back(MakeButton(*definition, skin->NormalImage));
    }

    // No button is drawn yet: the composed picture is the resting look until the form sets
    // texts or states.
    skin->ComposedImage = skin->NormalImage.copy();
    skin->FontFace = QGuiApplication::font().family();
    if (skin->ImageControl) {
        skin->ImageControl->setPicture(skin->ComposedImage);
        skin->ImageControl->move(left, top);
    }

    if (skin->TransparentColour && form) {
        QPalette palette = form->palette();
        palette.setColor(QPalette::Window, SkinColourToQColor(*skin->TransparentColour));
        form->setPalette(palette);
        skin->TransparentRegion =
            OpaqueRegion(skin->NormalImage, *skin->TransparentColour).translated(left, top);
        ApplyFormShape(*skin);
    }
    return skin;
}

void FreeSkin(SkinPtr& skin) {
    skin.reset();
}

bool PlaceForm(TSkin* skin, int left, int top, int right, int bottom, bool centre,
               SkinColour maskColour) {
    if (!skin || !skin->Form) return false;
    QWidget* form = skin->Form;
    if (skin->ImageControl && right - left > 0 && bottom - top > 0) {
        const int w = skin->ImageControl->width();
        const int h = skin->ImageControl->height();
        std::int64_t x = left;
        std::int64_t y = top;
        if (centre) {
            x += (std::int64_t{right} - left - w) / 2;
            y += (std::int64_t{bottom} - top - h) / 2;
        }
        // Inside the screen that holds the target rectangle, so a dialog opens over its
        // main window also on a second monitor.
        const QRect screen =
            ScreenGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        if (!screen.isEmpty()) {
            if (x + w > std::int64_t{screen.x()} + screen.width())
                x = std::int64_t{screen.x()} + screen.width() - w;
            if (y + h > std::int64_t{screen.y()} + screen.height())
                y = std::int64_t{screen.y()} + screen.height() - h;
            x = std::max<std::int64_t>(x, screen.x());
            y = std::max<std::int64_t>(y, screen.y());
        }
        form->setGeometry(static_cast<int>(x), static_cast<int>(y), w, h);
    }
    skin->MaskRegion = LoadMaskRegion(skin->MaskPath, maskColour);
    ApplyFormShape(*skin);
    return true;
}

void BringImageToFront(TSkin* skin) {
    if (skin && skin->ImageControl) skin->ImageControl->raise();
}

void SetFontFace(TSkin* skin, const QString& fontName, int charset, bool redraw) {
    if (!skin) return;
    bool changed = false;
    if (!fontName.isEmpty() && fontName != skin->FontFace) {
        skin->FontFace = fontName;
        changed = true;
    }
    if (charset != skin->FontCharset) {
        skin->FontCharset = charset;
        changed = true;
    }
    if (redraw && changed) Repaint(skin, "", true);
}

void Present(TSkin* skin, bool force) {
    if (!skin || !(force || skin->Dirty)) return;
    if (TSkinImage* image = skin->ImageControl) {
        // A hover change redraws two buttons: copying and repainting only those keeps it
        // far below the cost of showing the whole window again.
        if (force || skin->DirtyRegion.isEmpty())
            image->setPicture(skin->ComposedImage);
        else
            image->updatePicture(skin->ComposedImage, skin->DirtyRegion);
    }
    skin->Dirty = false;
    skin->DirtyRegion = QRegion();
}

void Repaint(TSkin* skin, std::string_view name, bool relayout) {
    if (!skin) return;
    auto repaint = [&](TSkinButton* b) {
        if (relayout && b->FitHitArea) LayoutCaption(skin, b, b->Caption);
        DrawButton(skin, b);
    };
    if (name.empty()) {
        for (const auto& b : skin->Buttons) repaint(b.get());
    } else if (TSkinButton* b = FindButton(skin, name)) {
        repaint(b);
    } else {
        return;
    }
    Present(skin, true);
}

TSkinButton* FindButton(TSkin* skin, std::string_view name) {
    if (!skin) return nullptr;
    for (const auto& b : skin->Buttons)
        if (b->Name == name) return b.get();
    return nullptr;
}

bool IsButtonEnabled(TSkin* skin, std::string_view name) {
    const TSkinButton* b = FindButton(skin, name);
    return b && EffectivelyEnabled(*b);
}

bool IsButtonChecked(TSkin* skin, std::string_view name) {
    const TSkinButton* b = FindButton(skin, name);
    return b && b->Checked;
}

bool IsButtonHot(TSkin* skin, std::string_view name) {
    const TSkinButton* b = FindButton(skin, name);
    return b && IsHot(*b);
}

int IndexOfName(std::string_view name, std::span<const std::string_view> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

std::string ResolveSkinFolder(const std::string& executableFolder,
                              const std::string& installedFolder) {
    if (!executableFolder.empty()) {
        std::string beside = executableFolder;
        if (beside.back() != '/') beside += '/';
        beside += "skins/";
        std::error_code ec;
        if (std::filesystem::is_directory(beside, ec)) return beside;
    }
    return installedFolder;
}

std::string SkinFolder() {
    const std::string exe = ExecutableFolder();
    return ResolveSkinFolder(exe, InstalledDataFolder(exe) + "skins/");
}

}  // namespace z472
