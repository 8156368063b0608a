// libcurl loaded when the first transfer starts, not with the launcher: linked, it and what it
// pulls in (TLS, Kerberos, LDAP, SSH, IDN: some thirty libraries) were more than half of the
// launcher's libraries, slowed its start by their loading and relocating, and every library loaded
// after them (the GL driver at the window's start) looked its symbols up past all of them. The
// functions the HTTP wrapper calls are defined here and handed on to the library; where it cannot
// be loaded they fail as libcurl's own do when out of memory, so every transfer ends with an error.
#define CURL_DISABLE_TYPECHECK // the forwarders below take each option's value as it comes
#include <curl/curl.h>

#include "platform/log.h"

#include <dlfcn.h>

#include <cstdarg>
#include <optional>

namespace {

// Every libcurl function the launcher calls.
#define ORVEL_CURL_FUNCTIONS(X)                                                                              \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_perform)                                                                                     \
    X(curl_easy_reset)                                                                                       \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_strerror)                                                                                    \
    X(curl_global_init)                                                                                      \
    X(curl_multi_add_handle)                                                                                 \
    X(curl_multi_cleanup)                                                                                    \
    X(curl_multi_info_read)                                                                                  \
    X(curl_multi_init)                                                                                       \
    X(curl_multi_perform)                                                                                    \
    X(curl_multi_poll)                                                                                       \
    X(curl_multi_remove_handle)                                                                              \
    X(curl_multi_setopt)                                                                                     \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)

struct CurlLibrary {
#define ORVEL_CURL_POINTER(name) decltype(&::name) name = nullptr;
    ORVEL_CURL_FUNCTIONS(ORVEL_CURL_POINTER)
#undef ORVEL_CURL_POINTER
};

// libcurl's ABI has kept this name since 2006.
constexpr const char* LIBRARY_NAME = "libcurl.so.4";

std::optional<CurlLibrary> load() {
    // Kept for the life of the process, as a linked library would be.
    void* handle = dlopen(LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        launcher::platform::log_warn("{} could not be loaded: {}", LIBRARY_NAME, why ? why : "unknown error");
        return std::nullopt;
    }
    CurlLibrary lib;
    bool complete = true;
#define ORVEL_CURL_LOAD(name)                                                                                \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, #name));                                   \
    complete = complete && lib.name;
    ORVEL_CURL_FUNCTIONS(ORVEL_CURL_LOAD)
#undef ORVEL_CURL_LOAD
    if (!complete) {
        launcher::platform::log_warn("{} lacks a function the launcher calls", LIBRARY_NAME);
        return std::nullopt;
    }
    return lib;
}

// Loaded on the first call, from any thread; null when it cannot be.
const CurlLibrary* curl() {
    static const std::optional<CurlLibrary> lib = load();
    return lib ? &*lib : nullptr;
}

// An option's value by the type its number says (libcurl reads it so): a long, a pointer (data,
// text, list or callback: one size on the platforms this builds for), or an offset.
template <class Handle, class Option, class Set>
auto set_option(Handle* handle, Option option, va_list args, Set set) {
    if (option < CURLOPTTYPE_OBJECTPOINT) return set(handle, option, va_arg(args, long));
    if (option < CURLOPTTYPE_OFF_T || option >= CURLOPTTYPE_BLOB)
        return set(handle, option, va_arg(args, void*));
    return set(handle, option, va_arg(args, curl_off_t));
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlLibrary* c = curl();
    return c ? c->curl_global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const CurlLibrary* c = curl();
    return c ? c->curl_easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    if (const CurlLibrary* c = curl()) c->curl_easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
    if (const CurlLibrary* c = curl()) c->curl_easy_reset(handle);
}

CURLcode curl_easy_perform(CURL* handle) {
    const CurlLibrary* c = curl();
    return c ? c->curl_easy_perform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const CurlLibrary* c = curl();
    if (!c) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    const CURLcode result = set_option(handle, option, args, c->curl_easy_setopt);
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const CurlLibrary* c = curl();
    if (!c) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = c->curl_easy_getinfo(handle, info, va_arg(args, void*)); // always a pointer
    va_end(args);
    return result;
}

const char* curl_easy_strerror(CURLcode code) {
    const CurlLibrary* c = curl();
    return c ? c->curl_easy_strerror(code) : "libcurl could not be loaded";
}

CURLM* curl_multi_init() {
    const CurlLibrary* c = curl();
    return c ? c->curl_multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const CurlLibrary* c = curl();
    return c ? c->curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const CurlLibrary* c = curl();
    return c ? c->curl_multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const CurlLibrary* c = curl();
    return c ? c->curl_multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const CurlLibrary* c = curl();
    return c ? c->curl_multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned extra_count, int timeout_ms,
                          int* ready) {
    const CurlLibrary* c = curl();
    return c ? c->curl_multi_poll(multi, extra, extra_count, timeout_ms, ready) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const CurlLibrary* c = curl();
    return c ? c->curl_multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    const CurlLibrary* c = curl();
    if (!c) return CURLM_BAD_HANDLE;
    va_list args;
    va_start(args, option);
    const CURLMcode result = set_option(multi, option, args, c->curl_multi_setopt);
    va_end(args);
    return result;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const CurlLibrary* c = curl();
    return c ? c->curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const CurlLibrary* c = curl()) c->curl_slist_free_all(list);
}

} // extern "C"
