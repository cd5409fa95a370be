/*
 * Runs a private PulseAudio server through a script, as a child process with its files in a
 * temporary directory, and steers this process's clients to it through environment variables.
 * Readiness is found by connecting as a client would, so the same probe serves the session's
 * server before the variables change and the private one after. The directory and the variables
 * outlast a kill, which lets a later start come back at the same address; the destructor undoes
 * both.
 */
#include "tests/soundcheck/SoundServer.h"

#include "tests/soundcheck/TestLatency.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Each variable that pointClientsHere changes must be listed here, or its change would outlast the
// object.
const char* const kClientVariables[] = {"PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE", "PULSE_LATENCY_MSEC"};

}  // namespace

// Connects and nothing more: a stream, even a recording, could retune the sink.
bool soundServerReachable() {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "binaural-tests");
    bool ready = false;
    // The null server name lets the library choose from the environment and its configuration.
    // Without NOAUTOSPAWN it could launch a server itself, and the answer would be true where none
    // was running.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) ready = true;
            // A context still connecting counts as good, so the loop goes on until it is ready,
            // failed or terminated.
            if (!PA_CONTEXT_IS_GOOD(state) || ready) break;
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        }
        pa_context_disconnect(context);
    }
    // The context works through the loop's API, so it is released before the loop is freed.
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

PrivateSoundServer::~PrivateSoundServer() {
    // SIGKILL also ends a stopped process, so a frozen server needs no thaw first.
    kill();
    restoreClients();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool PrivateSoundServer::start(unsigned sampleRate) {
    if (dir_.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/binaural-server.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why_ = "no temporary directory in " + pattern;
            return false;
        }
        dir_ = pattern;
    }
    testing_support::ChildOptions options;
    options.stdoutTo = options.stderrTo = testing_support::ChildOptions::kInherited;  // the script logs
    process_.emplace(std::vector<std::string>{"/bin/bash", BINAURAL_SOUND_SERVER_SCRIPT, dir_,
                                              std::to_string(sampleRate)},
                     options);
    if (!process_->started()) {
        process_.reset();
        why_ = "the server could not be started";
        return false;
    }
    // Has to come before the polling: the probe takes its address from these variables and would
    // otherwise find the session's own server.
    pointClientsHere();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (soundServerReachable()) return true;
        if (!process_->running()) {
            process_.reset();
            why_ = "the server exited; see " + quoted(dir_ + "/server.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why_ = "the server did not answer within 10 s";
    return false;
}

void PrivateSoundServer::kill() {
    if (process_) process_->end(SIGKILL);
    // With no child held, a second kill, a freeze or a thaw does nothing.
    process_.reset();
}

void PrivateSoundServer::freeze() {
    if (process_) process_->signal(SIGSTOP);
}

void PrivateSoundServer::thaw() {
    if (process_) process_->signal(SIGCONT);
}

void PrivateSoundServer::pointClientsHere() {
    // Only the first start saves; a later one would record the private addresses as the caller's
    // own.
    if (savedEnvironment_.empty()) {
        for (const char* name : kClientVariables) {
            const char* value = getenv(name);
            savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    setenv("PULSE_SERVER", ("unix:" + dir_ + "/native").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (dir_ + "/client.conf").c_str(), 1);
    setenv("PULSE_COOKIE", (dir_ + "/cookie").c_str(), 1);
    if (generousLatency_)
        setenv("PULSE_LATENCY_MSEC", test_latency::kPulseMilliseconds, 1);
    else
        unsetenv("PULSE_LATENCY_MSEC");
}

void PrivateSoundServer::restoreClients() {
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    savedEnvironment_.clear();
}
