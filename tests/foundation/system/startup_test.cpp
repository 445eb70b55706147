// Start-up of the system layer: the checks of the installation and the
// user's environment, each in a program of its own, the start options and
// the session id.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "NumberedString.h"
#include "PrefAccess.h"
#include "SystemSeam.h"
#include "UnixSystem.h"
#include "system_test_util.h"

using systest::Started;
using systest::TempDir;

namespace {

// An installation directory with the preferences' key map (an empty one), so
// that the preferences set themselves up without a report.
void MakeInstallation(const std::string& dir) {
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/config").c_str(), 0755);
    ::mkdir((dir + "/config/misc").c_str(), 0755);
    systest::WriteFile(dir + "/config/misc/PotPrefsMap.quarn", "struct ()\n");
}

// Runs the start probe with exactly the environment given, and without what
// a program inherits across exec from this process: the interval timer that
// the timer tests may have left running (its alarm would end the probe),
// blocked and ignored signals.
systest::ChildResult RunProbe(const std::vector<std::string>& env, const std::vector<std::string>& args = {}) {
    return systest::InChild([&] {
        struct itimerval off = {};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; sig++)
            if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(QUARN_START_PROBE)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(QUARN_START_PROBE, argv.data(), envp.data());
        return 127;
    });
}

// Every test of this program runs in a started program: the system object is
// started before the first test, so that no test reads the preferences before
// the start-up routine has set them up (they would stay the empty layer for
// the rest of the process, whatever ran first).
class StartedFirst : public ::testing::Environment {
public:
    void SetUp() override { Started(); }
};

::testing::Environment* const gStartedFirst = ::testing::AddGlobalTestEnvironment(new StartedFirst);

}  // namespace

TEST(SystemStartup, CheckEnvironmentMessages) {
    TempDir dir;
    std::string quarn = dir / "quarn", home = dir / "home", file = dir / "file", locked = dir / "locked";
    MakeInstallation(quarn);
    ::mkdir(home.c_str(), 0755);
    ::mkdir(locked.c_str(), 0555);
    systest::WriteFile(file, "", 0755);
    const std::string q = "QUARN_DIR=" + quarn, h = "HOME=" + home;
    struct {
        std::vector<std::string> env;
        int status;
        std::string output;
    } cases[] = {
        {{h}, 1, "start_probe: QUARN_DIR environment variable not set\n"},
        {{"QUARN_DIR=", h}, 1, "start_probe: QUARN_DIR environment variable not set\n"},
        {{"QUARN_DIR=" + dir / "none", h}, 1, "start_probe: QUARN_DIR=" + dir / "none" + ": No such file or directory\n"},
        {{"QUARN_DIR=" + file, h}, 1, "start_probe: QUARN_DIR=" + file + ": Is not a directory\n"},
        {{q, "HOME=" + dir / "none"}, 1, "start_probe: HOME=" + dir / "none" + ": No such file or directory\n"},
        {{q, "HOME=" + file}, 1, "start_probe: HOME=" + file + ": Is not a directory\n"},
        {{q, "HOME=" + locked}, 0,
         "start_probe: Directory HOME=" + locked + ": Operation not permitted\n" +
             "Warning: You need write access to create a new user prefs.\n" + "started start_probe on UNIX\n" +
             "Test.Key=- Flag=0\n"},
        {{q, h}, 0, "started start_probe on UNIX\nTest.Key=- Flag=0\n"},
    };
    for (auto& c : cases) {
        auto result = RunProbe(c.env);
        EXPECT_EQ(result.status, c.status) << c.output;
        EXPECT_EQ(result.output, c.output);
    }
    // Start options set preferences; two dashes alone are ignored.
    auto result = RunProbe({q, h}, {"--Test.Key=abc", "--", "--Flag"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "started start_probe on UNIX\nTest.Key=abc Flag=1\n");
}

TEST(SystemStartup, TickOutlivesTheSystemObject) {
    TempDir dir;
    MakeInstallation(dir / "q");
    auto result = RunProbe({"QUARN_DIR=" + dir / "q", "HOME=" + dir.path, "QUARN_PROBE_TICK=1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "started start_probe on UNIX\nTest.Key=- Flag=0\nwaited 1\n");
}

// The resource directory is formed once in a process: this one is asked in
// a program of its own.
TEST(SystemStartup, ResourceDirectoryFromVariable) {
    TempDir dir;
    MakeInstallation(dir / "q");
    const std::string env[] = {"QUARN_DIR=" + dir / "q", "HOME=" + dir.path, "QUARN_PROBE_RESOURCE=1",
                               "QUARN_T_BASE=" + dir.path};
    auto result = RunProbe({env[0], env[1], env[2], env[3], "QUaRN_RESOURCE_DIR=$QUARN_T_BASE/res/deep"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "started start_probe on UNIX\nTest.Key=- Flag=0\nresource " + dir / "res/deep" + "\n");
    EXPECT_EQ(::access((dir / "res/deep").c_str(), W_OK), 0);
    // A directory that cannot be made gives none to the first question, which
    // the preferences' set-up asks (and reports); the directory stays formed,
    // so the probe's later question answers its path.
    systest::WriteFile(dir / "file", "");
    result = RunProbe({env[0], env[1], env[2], "QUaRN_RESOURCE_DIR=" + dir / "file/sub"});
    EXPECT_EQ(result.output, "Error in <Preferences>: Cannot access Resource dir\nstarted start_probe on UNIX\n"
                             "Test.Key=- Flag=0\nresource " + dir / "file/sub" + "\n");
}

TEST(SystemStartup, StartedProgram) {
    auto& s = Started();
    ASSERT_NE(gSystem, nullptr);
    EXPECT_TRUE(SystemStarted());
    EXPECT_STREQ(ProgramName(), "system_tests");
    EXPECT_STREQ(gSystem->PlatformName(), "UNIX");
    EXPECT_EQ(std::string(InstallDirectory()), s.quarn);
    EXPECT_STREQ(GetPrefString("Test.Key", "-"), "hello");
    EXPECT_EQ(GetPrefInt("Flag", 0), 1);
    // The core's failure path reaches the system object.
    EXPECT_TRUE(SystemObjectExists());
    EXPECT_STREQ(SystemLastErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(StatCacheNesting(), 0);
    // InitSystem a second time changes nothing.
    ET_System* first = gSystem;
    InitSystem("/other/name");
    EXPECT_EQ(gSystem, first);
    EXPECT_STREQ(ProgramName(), "system_tests");
}

TEST(SystemStartup, GetOption) {
    Started();
    struct {
        const char* name;
        const char* dflt;
        const char* result;
    } cases[] = {
        {"-o", nullptr, "value"},   {"-o", "d", "value"}, {"-last", nullptr, nullptr},
        {"-last", "d", "d"},        {"-x", nullptr, nullptr}, {"-x", "d", "d"},
        {"--Flag", nullptr, "--"},  {"value", nullptr, nullptr},
    };
    for (auto& c : cases) {
        char* got = gSystem->GetOption(c.name, c.dflt);
        if (c.result == nullptr)
            EXPECT_EQ(got, nullptr) << c.name;
        else
            EXPECT_STREQ(got, c.result) << c.name;
        std::free(got);
    }
}

TEST(SystemStartup, PathListHelpers) {
    Started();
    NumberedStringList* list = gSystem->PathListToCollection("/a::/b;/c", 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 3);
    const char* texts[] = {"/a", "/b", "/c"};
    for (int i = 0; i < 3; i++) {
        auto* s = static_cast<NumberedString*>(list->At(i));
        EXPECT_STREQ(s->Text(), texts[i]);
        EXPECT_EQ(s->Number(), i + 1);
    }
    char* joined = ET_System::CollectionToPathList(list);
    EXPECT_STREQ(joined, "/a;/b;/c");
    std::free(joined);
    list->FreeAll();
    delete list;

    list = gSystem->PathListToCollection("x::y", -1);
    ASSERT_EQ(list->Size(), 2);
    EXPECT_EQ(static_cast<NumberedString*>(list->At(0))->Number(), -1);
    EXPECT_EQ(static_cast<NumberedString*>(list->At(1))->Number(), -1);
    list->FreeAll();
    delete list;
    EXPECT_EQ(gSystem->PathListToCollection("", 0), nullptr);
    EXPECT_EQ(gSystem->PathListToCollection(nullptr, 0), nullptr);
    EXPECT_EQ(ET_System::CollectionToPathList(nullptr), nullptr);

    char* argvList[] = {const_cast<char*>("a"), const_cast<char*>("b"), const_cast<char*>(""),
                        const_cast<char*>("c"), nullptr};
    char* fromArgv = ET_System::ArgvToPathList(argvList);
    EXPECT_STREQ(fromArgv, "a;b;");
    std::free(fromArgv);
    char* none[] = {nullptr};
    EXPECT_EQ(ET_System::ArgvToPathList(none), nullptr);
    EXPECT_EQ(ET_System::ArgvToPathList(nullptr), nullptr);
}

namespace {

// A system object whose server directory is a fresh one.
class SessionSystem : public UnixSystem {
public:
    explicit SessionSystem(const std::string& dir) : dir(dir) {}
    const char* ServerDirectory() override { return dir.c_str(); }
    std::string dir;
};

void MakeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
}

}  // namespace

TEST(SystemStartup, SessionIds) {
    Started();
    TempDir dir;
    // Deleting a system object resets every signal of the process: this
    // second one is kept.
    static SessionSystem* kept = new SessionSystem(dir.path);
    kept->dir = dir.path;
    SessionSystem& sys = *kept;
    std::string user = sys.LoginName(nullptr);
    auto entry = [&](const std::string& session) { return dir / ("quarntevlink_" + session + "_" + user); };

    char* noArgs[] = {const_cast<char*>("prog"), nullptr};
    ::unsetenv("QUaRN_SESSION_ID");
    sys.GetSessionId(1, noArgs);
    EXPECT_STREQ(SessionId(), "session0");

    MakeSocket(entry("session0"));
    MakeSocket(entry("session3"));
    systest::WriteFile(entry("session7"), "");         // not a socket
    MakeSocket(dir / ("quarntevlink_session9_someone"));  // not this user's
    MakeSocket(dir / ("other_session8_" + user));
    if (::getuid() == 0) {
        MakeSocket(entry("session5"));
        ::chown(entry("session5").c_str(), 65534, 65534);   // another owner
    }
    sys.GetSessionId(1, noArgs);
    EXPECT_STREQ(SessionId(), "session4");
    EXPECT_EQ(std::string(sys.SessionEntryName(1, noArgs, "entry")), "entry_session4");

    // A huge number does not overflow into a negative one.
    MakeSocket(entry("session2147483647"));
    sys.GetSessionId(1, noArgs);
    EXPECT_STREQ(SessionId(), "session2147483648");

    char* withS[] = {const_cast<char*>("prog"), const_cast<char*>("-s"), const_cast<char*>("given.id-1"), nullptr};
    sys.GetSessionId(3, withS);
    EXPECT_STREQ(SessionId(), "given.id-1");
    ::setenv("QUaRN_SESSION_ID", "from_env", 1);
    sys.GetSessionId(1, noArgs);
    EXPECT_STREQ(SessionId(), "from_env");

    // Ids that are no plain tokens are not taken, and no broker is started.
    for (const char* bad : {"-x", ".hidden", "a b", "a;rm", "../x", ""}) {
        ::setenv("QUaRN_SESSION_ID", bad, 1);
        sys.GetSessionId(1, noArgs);
        EXPECT_EQ(SessionId(), nullptr) << bad;
        EXPECT_EQ(sys.ConnectTevLink("entry"), -1) << bad;
    }
    EXPECT_FALSE(IsPlainSessionId(std::string(65, 'a').c_str()));
    EXPECT_TRUE(IsPlainSessionId(std::string(64, 'a').c_str()));
    ::unsetenv("QUaRN_SESSION_ID");
}

TEST(SystemStartup, TevLinkConnectsToARunningBroker) {
    Started();
    std::string session = "t" + std::to_string(::getpid());
    ::setenv("QUaRN_SESSION_ID", session.c_str(), 1);
    char* noArgs[] = {const_cast<char*>("prog"), nullptr};
    gSystem->GetSessionId(1, noArgs);
    ASSERT_STREQ(SessionId(), session.c_str());

    std::string entry = "quarntevlink_" + session;
    int listener = gSystem->ListenUnixSocket(entry.c_str());
    ASSERT_GE(listener, 0);
    std::string path = std::string(gSystem->ServerDirectory()) + "/" + entry + "_" + gSystem->LoginName(nullptr);
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The session id completes an entry name without '_'.
    int client = gSystem->ConnectTevLink("quarntevlink");
    ASSERT_GE(client, 0);
    int served = gSystem->AcceptConnection(listener);
    ASSERT_GE(served, 0);
    ASSERT_EQ(::write(client, "ping", 4), 4);
    EXPECT_FALSE(gSystem->CanRead(served, 1000));
    char buffer[8] = {};
    EXPECT_EQ(::read(served, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "ping");
    ::close(served);
    ::close(client);
    ::close(listener);
    ::unlink(path.c_str());
    ::unsetenv("QUaRN_SESSION_ID");
}
