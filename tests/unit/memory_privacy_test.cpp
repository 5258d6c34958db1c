#include "platform/dump_protection.h"
#include "platform/secret_wipe.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumi {
namespace {

// In a child, so that the test process itself stays as it was: exit status 0 when the child ends
// up non-dumpable with no core limit.
TEST(KeepMemoryPrivate, MakesTheProcessNonDumpableWithoutCoreFiles) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const bool done = KeepMemoryPrivate();
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        const int dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        ::_exit(done && dumpable == 0 && core.rlim_cur == 0 && core.rlim_max == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WipeText, ZeroesTheWholeBufferItOwned) {
    std::u16string secret(40, u'p');
    secret.resize(12); // the rest of the buffer held password characters too
    const char16_t* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    WipeText(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer); // still the string's own buffer: safe to look at
    for (std::size_t i = 0; i < capacity; ++i) {
        ASSERT_EQ(buffer[i], u'\0') << i;
    }
}

} // namespace
} // namespace lumi
