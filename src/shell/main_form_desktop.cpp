// What the window says about the desktop's services after the start: a backend that changed
// (a watch fell back, typing was refused) and the one question the desktop's typing portal
// needs answered before it asks the user itself.
#include <QPointer>
#include <QTimer>

#include "platform/portal_text_typer.h"
#include "shell/main_form.h"
#include "ui/message_box.h"

namespace z472::shell {

namespace {
// A box already open (the box shows one question at a time) is waited for this long
// between looks.
constexpr int kBoxBusyRetryMs = 300;
}  // namespace

void TForm1::ShowChangedBackends() {
    if (!registry_ || formState_.IsTerminating()) return;
    RefreshDeviceCaptions();
}

// Before the desktop's own consent dialog comes up (once, while no permission is kept), the
// window says why it is about to ask; the desktop asks only after OK. Cancel types nothing
// for this run, and the desktop is not asked at all.
void TForm1::ExplainTypingConsent(const QString& text) {
    QPointer<PortalTextTyper> portal = dynamic_cast<PortalTextTyper*>(typer_.get());
    if (!portal || !portal->awaitingExplanationAnswer() || formState_.IsTerminating()) return;
    if (formHint_->IsShowingBox()) {
        QTimer::singleShot(kBoxBusyRetryMs, this, [this, text] { ExplainTypingConsent(text); });
        return;
    }
    const int answer = ShowMessageBox("skin_message.ini", text,
                                      QStringLiteral("Typing into other programs"),
                                      PortalTextTyper::ConsentDetail());
    // The box runs its own loop: the program may have begun to end meanwhile.
    if (!portal || formState_.IsTerminating()) return;
    portal->explanationAnswered(answer == ui::kMessageOk);
}

}  // namespace z472::shell
