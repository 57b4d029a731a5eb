// The single-instance guard across real processes: while one process holds the name a second one is
// refused, and the name comes free when the holder ends, even by a crash.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace lp {
namespace {

// Forks a process that tries to take the name: exit 0 when it got it, 1 when refused.
int TryInChild(const std::string& name) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(InstanceLock::Acquire(name) ? 0 : 1);
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLockTest, ASecondProcessIsRefusedUntilTheHolderEnds) {
    const std::string name = "test-" + std::to_string(::getpid());
    {
        auto held = InstanceLock::Acquire(name);
        ASSERT_TRUE(held);
        EXPECT_EQ(TryInChild(name), 1);
        EXPECT_FALSE(InstanceLock::Acquire(name)) << "not even the holder's own process twice";
        EXPECT_EQ(TryInChild("other-" + name), 0) << "other names are free";
    }
    EXPECT_EQ(TryInChild(name), 0) << "released with its holder";

    // A holder killed outright leaves no stale lock behind.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto lock = InstanceLock::Acquire(name);
        char c = lock ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(TryInChild(name), 1);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(TryInChild(name), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace lp
