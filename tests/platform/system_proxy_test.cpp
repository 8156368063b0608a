/*
 * Checks two string conversions on Windows-style settings: proxy_for_scheme picks one scheme's
 * proxy from a list, and no_proxy_list turns a bypass list into comma-separated form.
 */
#include "platform/system_proxy.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

TEST(SystemProxy, WindowsProxyListsGiveTheSchemesProxy) {
    struct Case {
        const char* list;
        std::optional<std::string> http, https;
    };
    const Case cases[] = {
        {"proxy.corp:8080", "proxy.corp:8080", "proxy.corp:8080"},
        {"http=h1:3128;https=h2:3129", "h1:3128", "h2:3129"},
        {"HTTPS=h2:3129 ftp=f:21", std::nullopt, "h2:3129"},
        {"ftp=f:21;all:80", "all:80", "all:80"},
        {"https=;any:1", "any:1", "any:1"}, // an empty entry is no proxy for that scheme
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The flag selects the scheme: false asks for http, true for https.
        EXPECT_EQ(proxy_for_scheme(c.list, false), c.http);
        EXPECT_EQ(proxy_for_scheme(c.list, true), c.https);
    }
}

TEST(SystemProxy, BypassListsAlwaysKeepLoopbackDirect) {
    EXPECT_EQ(no_proxy_list(""), "localhost,127.0.0.1,::1");
    // The star of *.corp.example is dropped to leave a suffix, while <local> and 10.* yield no
    // entry.
    EXPECT_EQ(no_proxy_list("*.corp.example;<local>; intranet 10.*"),
              "localhost,127.0.0.1,::1,.corp.example,intranet");
}

} // namespace
} // namespace launcher::platform
