#include "platform/known_folders.h"
#include "platform/secret_protection.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumi {
namespace {

using test::TempHome;

TEST(SecretProtection, SealedFormOpensOnlyWithTheUsersKey) {
    TempHome temp;
    const std::u16string password = u"s3cret-Пароль";
    const auto stored = ProtectSecret(password);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find(u"s3cret"), std::u16string::npos);
    EXPECT_EQ(stored->rfind(u"lumi1:", 0), 0u);
    EXPECT_EQ(UnprotectSecret(*stored), password);
    EXPECT_NE(ProtectSecret(password), stored); // a fresh nonce every time

    struct stat st {};
    ASSERT_EQ(::stat((*UserDataFolder(false) + "/key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another user's key (another home) does not open it.
    TempHome other;
    EXPECT_FALSE(UnprotectSecret(*stored));
}

TEST(SecretProtection, TextsNotInTheSealedFormDoNotOpen) {
    TempHome temp;
    auto stored = *ProtectSecret(u"pw");
    std::u16string tampered = stored;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    for (const std::u16string& text :
         {std::u16string(u"plain old password"), std::u16string(u"lumi1:"),
          std::u16string(u"lumi1:!!!not base64"), std::u16string(u"lumi1:AAAA"), tampered,
          stored.substr(0, stored.size() - 4)}) {
        EXPECT_FALSE(UnprotectSecret(text));
    }
}

// Stored values a hand-edited or damaged settings file can hold: each is simply not a sealed
// secret, whatever the decoder makes of it.
struct OddStoredValue {
    const char* name;
    std::u16string stored;
};

// Test listings name the case; the values themselves are too long to print.
void PrintTo(const OddStoredValue& value, std::ostream* out) {
    *out << value.name;
}

class OddStoredSecret : public ::testing::TestWithParam<OddStoredValue> {};

TEST_P(OddStoredSecret, DoesNotOpen) {
    TempHome temp;
    ASSERT_TRUE(ProtectSecret(u"pw")); // the user has a key
    EXPECT_FALSE(UnprotectSecret(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(
    SecretProtection, OddStoredSecret,
    ::testing::Values(
        OddStoredValue{"BareTag", u"lumi1:"}, OddStoredValue{"OnlyPadding", u"lumi1:="},
        OddStoredValue{"Padding", u"lumi1:===="}, OddStoredValue{"OneChar", u"lumi1:A"},
        OddStoredValue{"Junk", std::u16string(u"lumi1:\u00e9\uffff\0\n ", 11)},
        OddStoredValue{"LoneSurrogate", u"lumi1:\xd800"
                                        u"AAAA"},
        OddStoredValue{"VeryLong", u"lumi1:" + std::u16string(1 << 20, u'A')},
        OddStoredValue{"VeryLongJunk", u"lumi1:" + std::u16string(1 << 20, u'\u0401')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumi
