#pragma once
// A PipeWire session of a test's own (scripts/pipewire-server.sh): pipewire,
// wireplumber and pipewire-pulse with a float32 null sink, test_output, as
// the default output. A recording of its monitor through pipewire-pulse
// then holds this test's stream alone, and killing or freezing it disturbs
// no other test. It ends with the object, each part by its process id. Its
// graph and its clients in this process queue generously (TestLatency.h)
// unless told otherwise.

#include "tests/support/ChildProcess.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Whether the test session runs a PipeWire (scripts/with-test-session.sh);
// the tests that need one skip without.
bool pipeWireSessionPresent();

class PrivatePipeWire {
public:
    PrivatePipeWire() = default;
    ~PrivatePipeWire();
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Whether this session runs the sound tests on such servers.
    static bool sessionRunsOne() { return pipeWireSessionPresent(); }

    // Starts the session (again, after kill, in the same directory) and
    // points this process's PipeWire and PulseAudio clients at it. False,
    // with why(), when it does not come up.
    bool start(unsigned sampleRate = 48000);
    // Before start(), for tests of the queue itself: the graph runs at the
    // quantum its nodes ask for, each PulseAudio client asks for its own queue.
    void keepClientsOwnLatency() { generousLatency_ = false; }
    // The graph runs at the shortest quantum any stream asks for, a
    // recording of the monitor among them.
    static constexpr bool kRecordingSetsTheQuantum = true;
    const std::string& why() const { return why_; }

    void kill();    // the server crashes: SIGKILL to pipewire, the rest ends
    void freeze();  // the server hangs: SIGSTOP to pipewire
    void thaw();    // SIGCONT

private:
    std::optional<int> pipewirePid() const;
    void pointClientsHere();
    void restoreClients();

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::optional<testing_support::ChildProcess> process_;
    std::string why_;
    bool generousLatency_ = true;
};
