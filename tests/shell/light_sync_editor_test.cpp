// The light sync editor over the main window of the emulated keyboard (offscreen). The
// editor's previews go to the main window through its preview hook; here a hook that notes
// every call stands in for the devices' light sync path, so the tests see what the devices
// would be sent and when. Covered: the colour controls following the effect and mode, Ctrl+
// click storing a user colour without a preview, typed channel values and a drag in the
// colour field previewed once after the pause, Cancel putting the devices back, OK handing
// back the edited record, the user colour file (a damaged one kept as ".bad"), and the main
// window's "Light Sync" item and fourth page tab storing the record only on OK.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "core/file_io.h"
#include "core/user_colours.h"
#include "device/class_device_4172.h"
#include "editors/light_sync_editor.h"
#include "shell/main_form.h"
#include "shell_test_util.h"
#include "skin/colour_field.h"
#include "skin/names/light_sync_names.h"
#include "skin/names/main_names.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
#include "skin/skin_value.h"
#include "ui/main_form_services.h"

namespace z472::editors {
namespace {

using test::TempDir;
using test::WaitFor;
namespace items = names::light_sync;
namespace pick = names::colour_picker;

constexpr int kStartWaitMs = 10000;
constexpr int kGuardMs = 20000;

struct PreviewCall {
    std::optional<LightSyncData> record;  // none: back to the stored setting
    int typeIndex = -1;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class LightSyncEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR",
                 runtime_.folder().substr(0, runtime_.folder().size() - 1).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
        shell::ShellOptions options = shell::ParseShellOptions({"--emulate"});
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        form_ = std::make_unique<shell::TForm1>(options);
        ASSERT_EQ(form_->StartResultCode(), shell::TForm1::StartResult::Running)
            << form_->StartFailure();
        form_->PostCreateInit();
        ASSERT_TRUE(WaitFor([&] { return form_->isVisible() && kb().DataLoaded; }, kStartWaitMs));
        editor_ = new LightSyncEditor(form_.get(), form_->Services(), Z472_BUILT_SKINS,
                                      [this](int id) { return form_->GetText(id); });
        coloursPath_ = scratch_.folder() + UserColourTable::kFileName;
    }

    device::TClassDevice4172& kb() { return *form_->Registry()->GetKeyboard(); }

    // Runs `script` once `editor` is up and active (from the event loop, while the editor's
    // own loop runs); an editor left open is closed so a fault cannot hang the test.
    static bool WhenUp(LightSyncEditor* editor, const std::function<void()>& open,
                       const std::function<void(LightSyncEditor&)>& script) {
        QObject scope;
        bool ran = false;
        QTimer::singleShot(0, &scope, [&] {
            if (!WaitFor([&] { return editor->IsRunning() && editor->isActiveWindow(); },
                         kStartWaitMs)) {
                ADD_FAILURE() << "the editor did not come up";
                return;
            }
            ran = true;
            script(*editor);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [editor] {
            if (!editor->IsRunning()) return;
            ADD_FAILURE() << "the editor was left open";
            editor->done(LightSyncEditor::kResultCancel);
        });
        guard.start(kGuardMs);
        open();
        return ran;
    }

    // The editor on `copy` with the noting preview hook and a keyboard present.
    int Run(LightSyncCopy& copy, const std::function<void(LightSyncEditor&)>& script) {
        int result = 0;
        EXPECT_TRUE(WhenUp(
            editor_,
            [&] {
                LightSyncHooks hooks;
                hooks.presentMask = [] { return 1; };
                hooks.preview = [this](const LightSyncData* record, int typeIndex) {
                    calls_.push_back({record ? std::optional(*record) : std::nullopt, typeIndex});
                };
                hooks.userColoursPath = coloursPath_;
                result = editor_->RunLightSyncEditor(std::string(items::kSkinFile), copy, hooks);
            },
            script));
        return result;
    }

    static LightSyncCopy SingleColourBreathe() {
        LightSyncCopy copy;
        copy.record = DefaultLightSyncData();
        copy.record.setEffect(1);
        copy.record.setRgbMode(0);
        copy.sum = LightSyncChecksum(copy.record);
        return copy;
    }

    TempDir config_;
    TempDir runtime_;
    TempDir scratch_;
    std::string coloursPath_;
    std::unique_ptr<shell::TForm1> form_;
    LightSyncEditor* editor_ = nullptr;  // a child of the form
    std::vector<PreviewCall> calls_;
    int timestamp_ = 90000;

public:
    void ClickOn(LightSyncEditor& e, std::string_view name,
                 Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const TSkinButton* b = FindButton(e.Skin(), name);
        ASSERT_NE(b, nullptr) << name;
        const QPoint at((b->Main.Rect.left + b->Main.Rect.right) / 2,
                        (b->Main.Rect.top + b->Main.Rect.bottom) / 2);
        const QPoint local = e.Skin()->ImageControl->mapTo(&e, at);
        const QPoint global = e.mapToGlobal(local);
        QWindow* handle = e.windowHandle();
        qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                            mods, ++timestamp_);
        qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, mods, ++timestamp_);
        qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, mods, ++timestamp_);
        QApplication::processEvents();
    }

    // Opens the effect menu and chooses the effect `tag`.
    void ChooseEffect(LightSyncEditor& e, int tag) {
        bool chosen = false;
        QTimer::singleShot(0, [tag, &chosen] {
            QMenu* open = nullptr;
            if (!WaitFor([&] {
                    open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return open != nullptr;
                }))
                return;
            for (QAction* a : open->actions()) {
                if (a->data().toInt() == tag) {
                    open->setActiveAction(a);
                    QTest::keyClick(open, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            }
            open->close();
        });
        ClickOn(e, items::kEffectSelect);
        ASSERT_TRUE(WaitFor([&] { return chosen && !QApplication::activePopupWidget(); }));
        e.activateWindow();
        QApplication::setActiveWindow(&e);
        WaitFor([&] { return e.isActiveWindow(); });
    }
};

bool Enabled(LightSyncEditor& e, std::string_view name) {
    return IsButtonEnabled(e.Skin(), name);
}

SkinColour SwatchColour(LightSyncEditor& e, std::string_view name) {
    return FindButton(e.Skin(), name)->SwatchColour;
}

TEST_F(LightSyncEditorTest, TheColourfulCycleDisablesTheColourControlsAndBreatheEnablesThem) {
    LightSyncCopy copy = SingleColourBreathe();
    const int result = Run(copy, [this](LightSyncEditor& e) {
        auto colourControls = [&](bool enabled) {
            for (std::string_view name : {pick::kSliders[0], pick::kNumberBoxes[1],
                                          pick::kUserSwatches[0], pick::kAppendToUser})
                EXPECT_EQ(Enabled(e, name), enabled) << name;
            EXPECT_EQ(e.Picker().Widgets()->field->isVisible(), enabled);
            EXPECT_EQ(e.Picker().Widgets()->red->isVisible(), enabled);
            if (enabled) {
                EXPECT_EQ(SwatchColour(e, pick::kUserSwatches[0]), 0x0000FFu);  // red
            } else {
                EXPECT_EQ(SwatchColour(e, pick::kUserSwatches[0]), kNoColour);
                EXPECT_EQ(SwatchColour(e, pick::kCurrentColour), kNoColour);
            }
        };
        colourControls(true);
        ChooseEffect(e, 2);
        EXPECT_EQ(e.Record().effect(), 2);
        colourControls(false);
        ChooseEffect(e, 1);
        colourControls(true);
        // Single colour with "All light": no speed.
        EXPECT_TRUE(Enabled(e, items::kSpeed));
        ChooseEffect(e, 0);
        EXPECT_FALSE(Enabled(e, items::kSpeed));
        ClickOn(e, items::kRgbMode);
        EXPECT_EQ(e.Record().rgbMode(), 1);
        EXPECT_TRUE(Enabled(e, items::kSpeed));
        colourControls(false);
        ClickOn(e, items::kOk);
    });
    EXPECT_EQ(result, LightSyncEditor::kResultOk);
    EXPECT_EQ(copy.record.effect(), 0);
    EXPECT_EQ(copy.record.rgbMode(), 1);
    // Every change was previewed on all device types.
    ASSERT_GE(calls_.size(), 5u);
    EXPECT_TRUE(calls_.back().record && calls_.back().record->rgbMode() == 1);
}

TEST_F(LightSyncEditorTest, CtrlClickStoresTheCurrentColourInASwatchWithoutAPreview) {
    LightSyncCopy copy = SingleColourBreathe();
    copy.record.setColor(LightSyncRgb(10, 20, 30));
    const int result = Run(copy, [this](LightSyncEditor& e) {
        const std::size_t before = calls_.size();
        ClickOn(e, pick::kUserSwatches[2], Qt::ControlModifier);
        EXPECT_EQ(calls_.size(), before) << "storing a colour is no change to preview";
        EXPECT_EQ(SwatchColour(e, pick::kUserSwatches[2]), LightSyncRgb(10, 20, 30));
        // A later change of the colour leaves the stored swatch as it is.
        ClickOn(e, pick::kUserSwatches[0]);
        EXPECT_EQ(calls_.size(), before + 1) << "choosing a swatch previews it";
        EXPECT_EQ(calls_.back().record->color(), LightSyncRgb(255, 0, 0));
        EXPECT_EQ(SwatchColour(e, pick::kUserSwatches[2]), LightSyncRgb(10, 20, 30));
        ClickOn(e, items::kOk);
    });
    EXPECT_EQ(result, LightSyncEditor::kResultOk);
    EXPECT_EQ(copy.record.userColor(2), LightSyncRgb(10, 20, 30));
    EXPECT_EQ(copy.record.color(), LightSyncRgb(255, 0, 0));
    // The user colour file keeps the table too.
    UserColourTable saved;
    ASSERT_TRUE(saved.LoadUserColours(coloursPath_));
    EXPECT_EQ(saved.GetUserColour(2), static_cast<std::int32_t>(LightSyncRgb(10, 20, 30)));
}

TEST_F(LightSyncEditorTest, TypedChannelValuesArePreviewedOnceAfterThePause) {
    LightSyncCopy copy = SingleColourBreathe();
    copy.record.setColor(LightSyncRgb(0, 0, 0));
    const int result = Run(copy, [this](LightSyncEditor& e) {
        QLineEdit* red = e.Picker().Widgets()->red;
        QLineEdit* green = e.Picker().Widgets()->green;
        red->setFocus();
        ASSERT_TRUE(WaitFor([&] { return red->hasFocus(); }));
        const std::size_t before = calls_.size();
        red->selectAll();
        QTest::keyClicks(red, QStringLiteral("200"));
        green->setFocus();
        green->selectAll();
        QTest::keyClicks(green, QStringLiteral("300"));  // corrected to 255 at once
        EXPECT_EQ(green->text(), QStringLiteral("255"));
        // The slider and the number box follow at once; the devices only after the pause.
        EXPECT_EQ(FindButton(e.Skin(), pick::kSliders[0])->SliderValue, 200);
        EXPECT_EQ(FindButton(e.Skin(), pick::kNumberBoxes[1])->NumberValue, 255);
        EXPECT_EQ(calls_.size(), before);
        ASSERT_TRUE(WaitFor([&] { return calls_.size() > before; }));
        QTest::qWait(3 * ColourPickerPart::kPreviewDelayMs);
        ASSERT_EQ(calls_.size(), before + 1) << "one preview for the whole typing";
        EXPECT_EQ(calls_.back().record->color(), LightSyncRgb(200, 255, 0));
        ClickOn(e, items::kOk);
    });
    EXPECT_EQ(result, LightSyncEditor::kResultOk);
    EXPECT_EQ(copy.record.color(), LightSyncRgb(200, 255, 0));
}

TEST_F(LightSyncEditorTest, ADragInTheColourFieldIsPreviewedOnceAfterTheMouseStops) {
    LightSyncCopy copy = SingleColourBreathe();
    const int result = Run(copy, [this](LightSyncEditor& e) {
        ColourField* field = e.Picker().Widgets()->field;
        ASSERT_TRUE(field->isVisible());
        const std::size_t before = calls_.size();
        const QPoint start(field->width() / 4, field->height() / 2);
        QTest::mousePress(field, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step) {
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(step * 5, step * 3)),
                             field->mapToGlobal(QPointF(start + QPoint(step * 5, step * 3))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &move);
        }
        QTest::mouseRelease(field, Qt::LeftButton, {}, start + QPoint(50, 30));
        EXPECT_EQ(calls_.size(), before);
        ASSERT_TRUE(WaitFor([&] { return calls_.size() > before; }));
        QTest::qWait(3 * ColourPickerPart::kPreviewDelayMs);
        EXPECT_EQ(calls_.size(), before + 1);
        EXPECT_EQ(calls_.back().record->color(), e.Picker().current());
        EXPECT_NE(e.Picker().current(), LightSyncRgb(0, 0, 255));
        ClickOn(e, items::kCancel);
    });
    EXPECT_EQ(result, LightSyncEditor::kResultCancel);
}

TEST_F(LightSyncEditorTest, CancelPutsTheDevicesBackAndLeavesTheRecord) {
    LightSyncCopy copy = SingleColourBreathe();
    const LightSyncCopy original = copy;
    const int result = Run(copy, [this](LightSyncEditor& e) {
        ASSERT_FALSE(calls_.empty()) << "the editor previews the record when it opens";
        ClickOn(e, pick::kUserSwatches[3]);
        EXPECT_EQ(calls_.back().record->color(), LightSyncRgb(0, 255, 0));
        // The keyboard's icon toggles the keyboard's bit and previews that type only.
        EXPECT_TRUE(Enabled(e, items::kDeviceIcons[0]));
        EXPECT_FALSE(Enabled(e, items::kDeviceIcons[1])) << "no mouse is present";
        ClickOn(e, items::kDeviceIcons[0]);
        EXPECT_EQ(calls_.back().typeIndex, 0);
        EXPECT_EQ(calls_.back().record->deviceMask(), 1u);
        ClickOn(e, items::kCancel);
    });
    EXPECT_EQ(result, LightSyncEditor::kResultCancel);
    EXPECT_EQ(copy, original);
    ASSERT_FALSE(calls_.empty());
    EXPECT_FALSE(calls_.back().record.has_value()) << "Cancel puts the devices back";
    EXPECT_EQ(calls_.back().typeIndex, -1);
}

TEST_F(LightSyncEditorTest, ADamagedUserColourFileGivesTheDefaultsAndIsKeptAsBad) {
    // Entry C names the wrong letter; entry J is the user's own colour.
    const std::string damaged =
        "ColorA=0000FF\r\nColorB=007FFF\r\nColorX=123456\r\nColorD=00FF00\r\nColorE=FF0000\r\n"
        "ColorF=FFFF00\r\nColorG=FF00FF\r\nColorH=FFFFFF\r\nColorI=000000\r\nColorJ=ABCDEF\r\n";
    {
        std::ofstream out(coloursPath_, std::ios::binary);
        out << damaged;
    }
    LightSyncCopy copy = SingleColourBreathe();
    Run(copy, [this](LightSyncEditor& e) { ClickOn(e, items::kCancel); });
    EXPECT_EQ(ReadAll(coloursPath_ + ".bad"), damaged);
    UserColourTable now;
    ASSERT_TRUE(now.LoadUserColours(coloursPath_));
    EXPECT_EQ(now.line(2), "ColorC=00FFFF");
    EXPECT_EQ(now.GetUserColour(9), 0xABCDEF) << "what could be read is kept";
    EXPECT_EQ(now.GetUserColour(11), 0) << "missing lines take their defaults";
}

// The main window's side: "Light Sync" and the fourth page tab open the editor on the stored
// record; OK stores it and writes the file, Cancel changes neither.
TEST_F(LightSyncEditorTest, TheMainWindowStoresTheRecordOnlyOnOk) {
    const std::string file = form_->LightSync().filePath();
    const std::string before = ReadAll(file);
    ASSERT_EQ(before.size(), LightSyncCopy::kFileSize);
    const LightSyncCopy working = form_->LightSync().working();

    auto open = [this](std::string_view item) {
        return [this, item] {
            TSkinButton* b = FindButton(form_->MainSkin(), item);
            ASSERT_NE(b, nullptr);
            form_->MainSkinClick(form_->MainSkin(), b);
        };
    };
    auto editorOf = [this] { return form_->LightSyncEditor(); };
    // First opening creates the editor: find it from the event loop.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        if (!WaitFor([&] { return editorOf() && editorOf()->IsRunning(); }, kStartWaitMs)) return;
        ran = true;
        LightSyncEditor& e = *editorOf();
        WaitFor([&] { return e.isActiveWindow(); });
        ClickOn(e, pick::kUserSwatches[3]);
        ClickOn(e, items::kCancel);
    });
    open(names::main_window::kPageTabs[3])();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(form_->LightSync().working(), working);
    EXPECT_TRUE(IsButtonChecked(form_->MainSkin(), names::main_window::kPageTabs[kb().ActivePage]))
        << "the page shown keeps its tab";

    ASSERT_TRUE(
        WhenUp(editorOf(), open(names::main_window::kLightSync), [this](LightSyncEditor& e) {
            // A device that comes or goes while the editor is open changes the icons at once.
            EXPECT_TRUE(Enabled(e, items::kDeviceIcons[0]));
            form_->LightSyncMaskChanged(0b10);
            EXPECT_FALSE(Enabled(e, items::kDeviceIcons[0]));
            EXPECT_TRUE(Enabled(e, items::kDeviceIcons[1]));
            form_->LightSyncMaskChanged(form_->Registry()->LightSyncMask());
            ClickOn(e, pick::kUserSwatches[3]);
            ClickOn(e, items::kOk);
        }));
    EXPECT_EQ(form_->LightSync().working().record.color(), LightSyncRgb(0, 255, 0));
    LightSyncCopy stored;
    const std::string after = ReadAll(file);
    ASSERT_TRUE(ParseLightSyncFile(
        ByteSpan(reinterpret_cast<const std::uint8_t*>(after.data()), after.size()), stored,
        nullptr));
    EXPECT_EQ(stored.record, form_->LightSync().working().record);
}

// OK whose files cannot be kept (a folder in each file's place: no save can replace it, not
// even as root) says so on the main window's status line, the user colours and the record
// each; the keyboard still gets the record.
TEST_F(LightSyncEditorTest, ASaveThatCannotBeKeptIsSaidInTheMainWindow) {
    const std::string record = form_->LightSync().filePath();
    const std::string folder = record.substr(0, record.rfind('/') + 1);
    const auto status = [this] {
        const TSkinButton* b = FindButton(form_->MainSkin(), "Not Support Caption");
        return b ? b->Caption.toStdString() : std::string("<no status caption>");
    };
    const struct {
        std::string blocked;
        const char* said;
    } cases[] = {{folder + UserColourTable::kFileName, "user colours not saved: "},
                 {record, "light sync not saved: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::filesystem::remove(c.blocked);
        ASSERT_TRUE(std::filesystem::create_directories(c.blocked + "/x"));
        // The first opening creates the editor: it is found from the event loop.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            const auto up = [this] {
                LightSyncEditor* e = form_->LightSyncEditor();
                return e && e->IsRunning() && e->isActiveWindow();
            };
            if (!WaitFor(up, kStartWaitMs)) return;
            ran = true;
            ClickOn(*form_->LightSyncEditor(), pick::kUserSwatches[3]);
            ClickOn(*form_->LightSyncEditor(), items::kOk);
        });
        TSkinButton* button = FindButton(form_->MainSkin(), names::main_window::kLightSync);
        ASSERT_NE(button, nullptr);
        form_->MainSkinClick(form_->MainSkin(), button);
        ASSERT_TRUE(ran) << "the editor did not come up";
        EXPECT_EQ(status().rfind(c.said, 0), 0u) << status();
        EXPECT_NE(status().find(c.blocked), std::string::npos) << status();
        std::filesystem::remove_all(c.blocked);
    }
}

}  // namespace
}  // namespace z472::editors
