/*
 * Loads GIO at run time with dlopen and uses it to read and write GSettings keys, so the program
 * runs where GLib is absent. Gio resolves the needed functions once per process and caches either
 * the table or the reason it failed; every later call reuses that result. GioSettings::Open must
 * succeed before any instance exists: it checks that the schema is installed, that each requested
 * key exists with the expected GVariant type, and that a real back end stores the values, then
 * wraps the GSettings object. The getters and setters pass straight through the cached table, and
 * destruction syncs pending writes before dropping the object.
 */
#include "platform/gio_settings.h"

#include <dlfcn.h>

#include <cstring>

namespace z472 {

namespace {

// The few GIO and GObject functions used here, with GLib's C types spelled out (gboolean is
// int, guint is unsigned int, gchar is char; every object is passed as a pointer). GLib keeps
// these signatures stable across its whole 2.x series.
struct GioFunctions {
    void* (*schemaSourceGetDefault)();
    void* (*schemaSourceLookup)(void* source, const char* id, int recursive);
    int (*schemaHasKey)(void* schema, const char* name);
    void* (*schemaGetKey)(void* schema, const char* name);
    void (*schemaKeyUnref)(void* key);
    void* (*schemaKeyGetDefaultValue)(void* key);
    void (*schemaUnref)(void* schema);
    void* (*settingsNewFull)(void* schema, void* backend, const char* path);
    void* (*keyfileBackendNew)(const char* filename, const char* rootPath, const char* rootGroup);
    void* (*backendGetDefault)();
    unsigned (*getUint)(void* settings, const char* key);
    int (*setUint)(void* settings, const char* key, unsigned value);
    int (*getBoolean)(void* settings, const char* key);
    int (*setBoolean)(void* settings, const char* key, int value);
    int (*isWritable)(void* settings, const char* key);
    void (*sync)();
    const char* (*variantTypeString)(void* value);
    void (*variantUnref)(void* value);
    const char* (*typeNameFromInstance)(void* instance);
    void (*objectUnref)(void* object);
};

// Records only the first name that is missing and still tries the rest, so the error names one
// function.
template <typename Function>
bool Find(void* library, const char* name, Function* function, std::string* missing) {
    *function = reinterpret_cast<Function>(::dlsym(library, name));
    if (*function == nullptr && missing->empty()) *missing = name;
    return *function != nullptr;
}

// Loaded once and kept for the life of the process: GLib's types cannot be unloaded.
const GioFunctions* Gio(std::string* why) {
    // Kept static so every later call reports the same reason the single load attempt gave.
    static std::string failure;
    // The lambda runs once per process; a failure is cached as null and never retried.
    static const GioFunctions* const functions = []() -> const GioFunctions* {
        // RTLD_LOCAL keeps GIO's symbols out of the global namespace; they are reached only
        // through dlsym, and the library is never closed.
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = ::dlerror();
            failure = std::string("GIO (libgio-2.0.so.0) cannot be loaded: ") +
                      (error ? error : "unknown error");
            return nullptr;
        }
        // Static so the returned pointer stays valid for the rest of the process.
        static GioFunctions f{};
        std::string missing;
        Find(library, "g_settings_schema_source_get_default", &f.schemaSourceGetDefault, &missing);
        Find(library, "g_settings_schema_source_lookup", &f.schemaSourceLookup, &missing);
        Find(library, "g_settings_schema_has_key", &f.schemaHasKey, &missing);
        Find(library, "g_settings_schema_get_key", &f.schemaGetKey, &missing);
        Find(library, "g_settings_schema_key_unref", &f.schemaKeyUnref, &missing);
        Find(library, "g_settings_schema_key_get_default_value", &f.schemaKeyGetDefaultValue,
             &missing);
        Find(library, "g_settings_schema_unref", &f.schemaUnref, &missing);
        Find(library, "g_settings_new_full", &f.settingsNewFull, &missing);
        Find(library, "g_keyfile_settings_backend_new", &f.keyfileBackendNew, &missing);
        Find(library, "g_settings_backend_get_default", &f.backendGetDefault, &missing);
        Find(library, "g_settings_get_uint", &f.getUint, &missing);
        Find(library, "g_settings_set_uint", &f.setUint, &missing);
        Find(library, "g_settings_get_boolean", &f.getBoolean, &missing);
        Find(library, "g_settings_set_boolean", &f.setBoolean, &missing);
        Find(library, "g_settings_is_writable", &f.isWritable, &missing);
        Find(library, "g_settings_sync", &f.sync, &missing);
        Find(library, "g_variant_get_type_string", &f.variantTypeString, &missing);
        Find(library, "g_variant_unref", &f.variantUnref, &missing);
        Find(library, "g_type_name_from_instance", &f.typeNameFromInstance, &missing);
        Find(library, "g_object_unref", &f.objectUnref, &missing);
        if (!missing.empty()) {
            failure = "GIO has no " + missing + " (GLib older than 2.40)";
            return nullptr;
        }
        return &f;
    }();
    // `why` may be null, as in every call made after Open succeeded.
    if (functions == nullptr && why) *why = failure;
    return functions;
}

// The GVariant type of a key as the schema declares it ("u", "b", ...).
std::string KeyType(const GioFunctions& gio, void* schema, const char* name) {
    // The type is read from the key's default value, the schema's declared value.
    void* key = gio.schemaGetKey(schema, name);
    void* value = gio.schemaKeyGetDefaultValue(key);
    // The type string belongs to the variant, so it is copied before the variant is released.
    std::string type = gio.variantTypeString(value);
    gio.variantUnref(value);
    gio.schemaKeyUnref(key);
    return type;
}

}  // namespace

std::unique_ptr<GioSettings> GioSettings::Open(const std::string& schemaId,
                                               const std::vector<Key>& keys,
                                               const std::string& keyfile, std::string* why) {
    const GioFunctions* gio = Gio(why);
    if (gio == nullptr) return nullptr;
    void* source = gio->schemaSourceGetDefault();
    // The lookup is recursive, also searching the default source's parent sources.
    void* schema = source ? gio->schemaSourceLookup(source, schemaId.c_str(), 1) : nullptr;
    if (schema == nullptr) {
        if (why) *why = "the settings schema " + schemaId + " is not installed";
        return nullptr;
    }
    // The first key that is missing or mistyped ends the check, e.g. a key wanted as "u" but
    // declared "i" gives "has another type".
    for (const auto& [name, type] : keys) {
        std::string problem;
        if (!gio->schemaHasKey(schema, name.c_str()))
            problem = "has no key \"" + name + "\"";
        else if (KeyType(*gio, schema, name.c_str()) != type)
            problem = "has another type for \"" + name + "\"";
        if (!problem.empty()) {
            gio->schemaUnref(schema);
            if (why) *why = "the settings schema " + schemaId + " " + problem;
            return nullptr;
        }
    }
    void* backend = nullptr;
    if (!keyfile.empty()) {
        // A keyfile back end stores the keys in that file under the root path "/", with no root
        // group.
        backend = gio->keyfileBackendNew(keyfile.c_str(), "/", nullptr);
    } else {
        backend = gio->backendGetDefault();
        // Unlike the keyfile branch, the default back end is identified by its GObject type name,
        // to tell a real store from an in-memory or null one.
        const char* type = gio->typeNameFromInstance(backend);
        // The stand-ins GIO takes when no real back end is installed: a value written there
        // reaches no other program and is gone at the end of this one.
        if (type == nullptr || std::strcmp(type, "GMemorySettingsBackend") == 0 ||
            std::strcmp(type, "GNullSettingsBackend") == 0) {
            gio->objectUnref(backend);
            gio->schemaUnref(schema);
            if (why)
                *why =
                    "GSettings has no settings store here (dconf's back end, package "
                    "dconf-gsettings-backend, is missing)";
            return nullptr;
        }
    }
    void* settings = gio->settingsNewFull(schema, backend, nullptr);
    // Only the local references are dropped; the settings object holds its own references to the
    // schema and back end.
    gio->objectUnref(backend);
    gio->schemaUnref(schema);
    if (settings == nullptr) {
        if (why) *why = "GSettings did not open " + schemaId;
        return nullptr;
    }
    return std::unique_ptr<GioSettings>(new GioSettings(settings));
}

GioSettings::~GioSettings() {
    // Never null here: an instance exists only after Open loaded the table.
    const GioFunctions* gio = Gio(nullptr);
    // Pending writes are flushed before the object goes away.
    gio->sync();
    gio->objectUnref(settings_);
}

unsigned GioSettings::getUint(const char* key) const {
    return Gio(nullptr)->getUint(settings_, key);
}

bool GioSettings::getBool(const char* key) const {
    return Gio(nullptr)->getBoolean(settings_, key) != 0;
}

bool GioSettings::writable(const char* key) const {
    return Gio(nullptr)->isWritable(settings_, key) != 0;
}

bool GioSettings::setUint(const char* key, unsigned value) {
    // The setter is not called for a key that is not writable, and false is returned for it.
    return writable(key) && Gio(nullptr)->setUint(settings_, key, value) != 0;
}

bool GioSettings::setBool(const char* key, bool value) {
    return writable(key) && Gio(nullptr)->setBoolean(settings_, key, value ? 1 : 0) != 0;
}

// Usable without an instance; it does nothing if GIO was never loaded or failed to load.
void GioSettings::Sync() {
    if (const GioFunctions* gio = Gio(nullptr)) gio->sync();
}

}  // namespace z472
