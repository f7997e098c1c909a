// The proxy settings against the real registry.
#include "tray/proxy_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/config_cipher.h"
#include "tray_test_support.h"

using namespace kmtray;

namespace {

// SetUp calls ResetSettingsKey and TearDown calls RemoveSettingsKey around every test, so no value
// written by one test is seen by the next.
class ProxySettingsTest : public ::testing::Test {
protected:
    void SetUp() override { traytest::ResetSettingsKey(); }
    void TearDown() override { traytest::RemoveSettingsKey(); }

    // The values as an earlier kmtray left them: no length beside the block.
    static void StoreOldForm(const char* password) {
        // The flags are single bytes set to 1, and the string sizes count the terminating zero:
        // "proxy.example" has 13 characters and so takes 14 bytes, "3128" takes 5 and "alice"
        // takes 6.
        const BYTE one = 1;
        traytest::SetRaw("UseProxy", REG_BINARY, &one, 1);
        traytest::SetRaw("UseProxyLogin", REG_BINARY, &one, 1);
        traytest::SetRaw("ProxyAddr", REG_SZ, "proxy.example", 14);
        traytest::SetRaw("ProxyPort", REG_SZ, "3128", 5);
        traytest::SetRaw("ProxyUsername", REG_SZ, "alice", 6);
        // The zero-filled 64-byte block is the fixed size the reader checks for. A failed ASSERT
        // here leaves only this helper early; the calling test still goes on.
        std::uint8_t block[64] = {};
        ASSERT_TRUE(ConfigCipher().encodeString(password, block, sizeof block));
        traytest::SetRaw("ProxyPassword", REG_BINARY, block, sizeof block);
    }
};

TEST_F(ProxySettingsTest, EveryPasswordReadsBackExactly) {
    const std::string longest(63, 'P');
    std::string mixed;
    // The 63 characters step through the printable range 32..126 in strides of 7. For example, i =
    // 1 gives ' ' + 7 and i = 14 gives ' ' + (98 % 95) = '#'.
    for (int i = 0; i < 63; ++i) mixed += static_cast<char>(' ' + (i * 7) % 95);
    // "Password" scrambles to a zero first byte: read up to the first zero it would come back empty.
    std::uint8_t block[64] = {};
    ASSERT_TRUE(ConfigCipher().encodeString("Password", block, sizeof block));
    ASSERT_EQ(0, block[0]);

    // The cases are a password whose block starts with a zero, the 63-character maximum, mixed
    // printable characters, and the empty password.
    for (const std::string& password : {std::string("Password"), longest, mixed, std::string()}) {
        ASSERT_TRUE(WriteProxySettings(true, true, "proxy.example", "8080", "alice", password));
        DWORD size = 0;
        EXPECT_EQ(static_cast<DWORD>(REG_BINARY), traytest::ValueType("ProxyPassword", &size));
        // The block stays 64 bytes whatever the password's length, so "Password" can only come
        // back whole through the length the newer form keeps beside the block.
        EXPECT_EQ(64u, size);
        OVHTTPProxySettings read;
        ASSERT_TRUE(ReadProxySettings(read)) << password;
        EXPECT_EQ(password, read.password.c_str());
        EXPECT_STREQ("proxy.example", read.proxyAddress.c_str());
        // ReadProxySettings turns the port text "8080" into the number 8080.
        EXPECT_EQ(8080, read.proxyPort);
        EXPECT_TRUE(read.useLogin);
        EXPECT_STREQ("alice", read.userName.c_str());
    }
    // Longer input is cut to 63 characters; the 64th byte stays zero.
    ASSERT_TRUE(WriteProxySettings(true, true, "a", "1", "u", longest + "XYZ"));
    // ReadProxyValues gives the stored strings as they are, before any port conversion or login
    // filtering.
    settings::ProxySettings values;
    ASSERT_TRUE(proxy::ReadProxyValues(&values));
    // The input is 66 characters, and exactly the first 63 come back.
    EXPECT_EQ(longest, values.password);
}

TEST_F(ProxySettingsTest, OldFormValuesReadAsBefore) {
    StoreOldForm("secret");
    settings::ProxySettings values;
    ASSERT_TRUE(proxy::ReadProxyValues(&values));
    EXPECT_EQ("secret", values.password);
    // On this path the port stays the text "3128".
    EXPECT_EQ("3128", values.port);
    // Up to the first zero byte, as the old reader did: "Password" was always lost in that form.
    StoreOldForm("Password");
    ASSERT_TRUE(proxy::ReadProxyValues(&values));
    EXPECT_EQ("", values.password);
    // A length left by a newer writer does not fit a block an older writer replaced.
    ASSERT_TRUE(WriteProxySettings(true, true, "a", "1", "u", std::string(40, 'q')));
    StoreOldForm("short");
    ASSERT_TRUE(proxy::ReadProxyValues(&values));
    // The length of 40 left by the earlier write is not applied to the new block, so exactly the
    // five characters of "short" come back.
    EXPECT_EQ("short", values.password);
}

TEST_F(ProxySettingsTest, NoProxyUnlessEveryValueIsThereWithItsTypeAndSize) {
    ASSERT_TRUE(WriteProxySettings(false, true, "proxy.example", "8080", "alice", "pw"));
    OVHTTPProxySettings untouched;
    // With UseProxy false, the read fails and leaves the struct as it was constructed, which still
    // holds the default port 80.
    EXPECT_FALSE(ReadProxySettings(untouched));
    EXPECT_EQ(80, untouched.proxyPort);

    // Without the login flag neither the user name nor the password is handed on.
    ASSERT_TRUE(WriteProxySettings(true, false, "proxy.example", "8080", "alice", "pw"));
    OVHTTPProxySettings noLogin;
    ASSERT_TRUE(ReadProxySettings(noLogin));
    EXPECT_FALSE(noLogin.useLogin);
    EXPECT_STREQ("", noLogin.userName.c_str());
    EXPECT_STREQ("", noLogin.password.c_str());

    // These are 64 bytes, none of them zero, so the block holds no terminator.
    const std::uint8_t noZero[64] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4c, 0x4d,
                                     0x4e, 0x4f, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a,
                                     0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d,
                                     0x6e, 0x6f, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
                                     0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x21, 0x22};
    const std::string longText(100, 'h');
    const DWORD dword = 1;
    // Each case spoils one value of an otherwise complete old-form set, and the whole read must
    // then fail.
    struct Case {
        const char* what;
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"user name missing", "ProxyUsername", REG_NONE, nullptr, 0},
        {"flag as a DWORD", "UseProxy", REG_DWORD, &dword, 4},
        {"login flag of four bytes", "UseProxyLogin", REG_BINARY, &dword, 4},
        {"address as binary", "ProxyAddr", REG_BINARY, "host", 5},
        {"port longer than 63", "ProxyPort", REG_SZ, longText.c_str(), 101},
        {"password of 64 bytes and no zero", "ProxyPassword", REG_BINARY, noZero, 64},
        {"password as text", "ProxyPassword", REG_SZ, "abc", 4},
        {"password longer than the block", "ProxyPassword", REG_BINARY, longText.c_str(), 100},
    };
    for (const Case& c : cases) {
        StoreOldForm("pw");
        // A null data pointer means the value is deleted instead of overwritten.
        if (c.data)
            traytest::SetRaw(c.name, c.type, c.data, c.size);
        else
            ASSERT_TRUE(settings::DeleteValue(c.name));
        settings::ProxySettings values;
        EXPECT_FALSE(proxy::ReadProxyValues(&values)) << c.what;
    }
    // A length value that cannot belong to a 63-character password is not used.
    StoreOldForm("pw");
    // The length value is eight bytes, with 5000 in its first half. It is ignored, and the
    // password is taken from the block, giving "pw".
    const std::int32_t wild[2] = {5000, 0};
    traytest::SetRaw("ProxyPasswordLength", REG_BINARY, wild, sizeof wild);
    settings::ProxySettings values;
    ASSERT_TRUE(proxy::ReadProxyValues(&values));
    EXPECT_EQ("pw", values.password);
}

TEST_F(ProxySettingsTest, PortIsTheLeadingNumberOfItsText) {
    struct Case {
        const char* text;
        int port;
    } cases[] = {{"8080", 8080}, {"12a", 12}, {"", 0}, {"x", 0}, {" 80", 80}, {"99999999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(c.port, proxy::PortNumber(c.text)) << c.text;
}

TEST_F(ProxySettingsTest, WritingNeedsTheKey) {
    traytest::RemoveSettingsKey();
    // Without the key, writing fails instead of creating the key, and reading then finds nothing.
    EXPECT_FALSE(WriteProxySettings(true, false, "a", "1", "", ""));
    settings::ProxySettings values;
    EXPECT_FALSE(proxy::ReadProxyValues(&values));
}

}  // namespace
