// SCAFFOLD (replaced by the editor's implementation)
#include "editors/text_entry_dialog.h"

#include "shell/main_form_services.h"

namespace z472::editors {

TFormEdit::TFormEdit(QWidget* mainForm, shell::MainFormServices& services, std::string skinFolder,
                     std::function<std::u16string(int id)> text)
    : QDialog(mainForm), mainForm_(mainForm), services_(services),
      skinFolder_(std::move(skinFolder)), text_(std::move(text)) {}
TFormEdit::~TFormEdit() = default;
int TFormEdit::RunTextEntry(const std::string&, const std::u16string&, const std::u16string&,
                            const std::u16string&, const std::u16string&) {
    return 2;
}
std::u16string TFormEdit::EnteredText() const { return {}; }

}  // namespace z472::editors
