// The update manifest and the minisign formats as they come from the update server: any
// bytes give a manifest or a refusal with a reason, never a crash; a manifest's file name is
// always a plain .deb or .AppImage name and its size within bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/minisign.h"
#include "core/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (const auto m = z472::ParseUpdateManifest(text, &why)) {
        if (!z472::InstallerKindOf(m->fileName) || m->fileName.find('/') != std::string::npos ||
            m->size == 0 || m->size > z472::UpdateManifest::kMaxInstallerBytes)
            std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    (void)z472::ParseMinisignSignature(text, &why);
    (void)z472::ParseMinisignPublicKey(text, &why);
    if (const auto bytes = z472::DecodeBase64(text)) {
        if (z472::EncodeBase64(bytes->data(), bytes->size()) != text) std::abort();
    }
    return 0;
}
