#pragma once
// A sound server of a test's own: a private PulseAudio with a float32 null
// sink as its default output (scripts/sound-server.sh). A recording of its
// monitor then holds this test's stream alone, and killing or freezing it
// disturbs no other test. The server dies with the test process. Its clients
// in this process queue generously (TestLatency.h) unless told otherwise.

#include "tests/support/ChildProcess.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Whether a PulseAudio server answers where this process would look for one.
bool soundServerReachable();

class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Whether this session runs the sound tests on such servers.
    static bool sessionRunsOne() { return soundServerReachable(); }

    // Starts the server (again, after kill, at the same address) and points
    // this process's PulseAudio clients at it, until destruction. False, with
    // why(), when it does not answer.
    bool start(unsigned sampleRate = 48000);
    // Before start(), for tests of the queue itself: each client asks for
    // the queue it would ask for on a desktop.
    void keepClientsOwnLatency() { generousLatency_ = false; }
    // The null sink takes what each stream has queued, whatever blocks a
    // recording of its monitor asks for.
    static constexpr bool kRecordingSetsTheQuantum = false;
    const std::string& why() const { return why_; }

    void kill();     // as a crash would: SIGKILL
    void freeze();   // a hung server: SIGSTOP
    void thaw();     // SIGCONT

private:
    void pointClientsHere();
    void restoreClients();

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::optional<testing_support::ChildProcess> process_;
    std::string why_;
    bool generousLatency_ = true;
};
