/*
 * Runs a throwaway sound server in a child process and points this process's PulseAudio clients at
 * it through environment variables. A start makes the temporary directory once, forks the server
 * script, redirects the clients, then polls with a bare connection until it is ready, the child
 * exits or ten seconds pass. The directory and the saved variables outlast a kill, so a restart
 * comes back at the same socket path. Destruction kills the child before it restores the variables
 * and removes the directory.
 */
#include "SoundServer.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

const char* const kClientVariables[] = {"PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE"};

}  // namespace

// Connects and nothing more: a stream, even a recording, could retune the sink.
bool soundServerReachable() {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "binaural-tests");
    bool ready = false;
    // Without the no-autospawn flag the client library could launch a server itself, and the probe
    // would report that one.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) ready = true;
            if (!PA_CONTEXT_IS_GOOD(state) || ready) break;
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        }
        pa_context_disconnect(context);
    }
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

PrivateSoundServer::~PrivateSoundServer() {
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
        // mkdtemp overwrites the six X's in place, so on success this string is the directory's
        // path.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/binaural-server.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why_ = "no temporary directory in " + pattern;
            return false;
        }
        dir_ = pattern;
    }
    const std::string rate = std::to_string(sampleRate);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        why_ = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // The server must not outlive a test that crashes or times out.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may die before prctl takes effect, and then no death signal would come; a
        // changed parent pid reveals it.
        if (getppid() != parent) _exit(1);
        execl("/bin/bash", "bash", BINAURAL_SOUND_SERVER_SCRIPT, dir_.c_str(), rate.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    pointClientsHere();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (soundServerReachable()) return true;
        int status = 0;
        // Zero means still running. A match has also reaped the child, so the pid is forgotten
        // before it can be reused and signalled.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "the server exited; see " + quoted(dir_ + "/server.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why_ = "the server did not answer within 10 s";
    return false;
}

// SIGKILL ends a frozen server too, with no thaw; the wait returns once it is gone.
void PrivateSoundServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void PrivateSoundServer::freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PrivateSoundServer::thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void PrivateSoundServer::pointClientsHere() {
    // Saved on the first start only: a restart would otherwise record this server's own paths as
    // the originals. A variable that was unset is kept as nullopt and unset again later.
    if (savedEnvironment_.empty()) {
        for (const char* name : kClientVariables) {
            const char* value = getenv(name);
            savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    setenv("PULSE_SERVER", ("unix:" + dir_ + "/native").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (dir_ + "/client.conf").c_str(), 1);
    setenv("PULSE_COOKIE", (dir_ + "/cookie").c_str(), 1);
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
