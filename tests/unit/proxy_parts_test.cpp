// The proxy setting taken apart, as WinHTTP wants it.
#include <gtest/gtest.h>

#include "platform/https.h"

namespace korvane {
namespace {

// The scheme defaults to http and comes back in lower case, and a trailing slash is dropped. User
// info ends at the last @, so user:p@ss@proxy:80 splits into password p@ss and host proxy:80; a
// missing password reads as empty.
TEST(ProxyParts, EachFormOfTheSetting) {
    const struct {
        std::string_view setting;
        ProxyParts parts;
    } cases[] = {
        {"http://127.0.0.1:8080", {"http", "127.0.0.1:8080", "", ""}},
        {"127.0.0.1:8080", {"http", "127.0.0.1:8080", "", ""}},
        {"HTTP://proxy.example:3128/", {"http", "proxy.example:3128", "", ""}},
        {"socks5://127.0.0.1:1080", {"socks5", "127.0.0.1:1080", "", ""}},
        {"http://user:p@ss@proxy:80", {"http", "proxy:80", "user", "p@ss"}},
        {"http://user@proxy:80", {"http", "proxy:80", "user", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy_parts(c.setting), c.parts) << c.setting;
}

}  // namespace
}  // namespace korvane
