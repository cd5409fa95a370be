/*
 * Runs a script as a child process that brings up a PipeWire session in a temporary directory, and
 * steers this process's clients to it through environment variables. A start launches the script,
 * sets the variables and then polls until the script's env file has content. Killing, freezing and
 * thawing look up the pipewire process afresh in the pids file at each call. The directory
 * outlives a restart, so its address stays the same until the destructor puts the variables back
 * and deletes it.
 */
#include "tests/soundcheck/PipeWireSession.h"

#include "tests/soundcheck/TestLatency.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

const char* const kClientVariables[] = {"PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "PULSE_SERVER",
                                        "PULSE_LATENCY_MSEC"};

// From /proc/PID/stat: "pid (name) state ppid ..."; -1 once it is gone.
int parentOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name may itself hold spaces and parentheses, so the last ')' is sought: "7 (a) b) S 3"
    // leaves " S 3", and the parent is 3.
    const std::size_t afterName = line.rfind(')');
    if (afterName == std::string::npos) return -1;
    std::istringstream rest(line.substr(afterName + 1));
    char state = 0;
    int parent = -1;
    rest >> state >> parent;
    return parent;
}

bool fileHasText(const std::string& path) {
    std::error_code ignored;
    // For a missing file file_size returns the largest unsigned value, which is above 0, so the
    // error code has to be checked as well.
    return std::filesystem::file_size(path, ignored) > 0 && !ignored;
}

}  // namespace

bool pipeWireSessionPresent() {
    const char* dir = getenv("BINAURAL_PIPEWIRE_RUNTIME_DIR");
    return dir && *dir;
}

PrivatePipeWire::~PrivatePipeWire() {
    // A stopped process does not act on SIGTERM until it is continued, so a frozen pipewire is
    // woken first.
    thaw();
    if (process_) process_->end(SIGTERM);  // the script stops each part it started
    restoreClients();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool PrivatePipeWire::start(unsigned sampleRate) {
    if (dir_.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/binaural-pipewire.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why_ = "no temporary directory in " + pattern;
            return false;
        }
        dir_ = pattern;
    }
    if (process_) process_->end(SIGTERM);
    // An env file left by an earlier run would make the loop below report success at once.
    std::filesystem::remove(dir_ + "/env");
    testing_support::ChildOptions options;
    options.stderrTo = testing_support::ChildOptions::kInherited;
    const unsigned minQuantum = generousLatency_ ? test_latency::kPipeWireMinQuantum : 32;
    process_.emplace(std::vector<std::string>{"/bin/bash", BINAURAL_PIPEWIRE_SERVER_SCRIPT, dir_,
                                              std::to_string(sampleRate), std::to_string(minQuantum)},
                     options);
    pointClientsHere();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fileHasText(dir_ + "/env")) return true;
        if (!process_->running()) {
            why_ = "the session did not come up: " + process_->wait().err;
            process_.reset();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why_ = "the session did not come up within 15 s; see " + dir_;
    // The child is kept after a timeout, so the next start or the destructor still ends it.
    return false;
}

// The script's pipewire while it still runs: an id whose process has died
// may have gone to another process, whose parent is then not the script.
std::optional<int> PrivatePipeWire::pipewirePid() const {
    if (!process_) return std::nullopt;
    std::ifstream pids(dir_ + "/pids");
    std::string name;
    int pid = 0;
    while (pids >> name >> pid)
        if (name == "pipewire" && parentOf(pid) == process_->pid()) return pid;
    return std::nullopt;
}

void PrivatePipeWire::kill() {
    if (auto pid = pipewirePid()) ::kill(*pid, SIGKILL);
}

void PrivatePipeWire::freeze() {
    if (auto pid = pipewirePid()) ::kill(*pid, SIGSTOP);
}

void PrivatePipeWire::thaw() {
    if (auto pid = pipewirePid()) ::kill(*pid, SIGCONT);
}

void PrivatePipeWire::pointClientsHere() {
    // Saved once only: on a second start the variables already hold this session's values, and
    // saving those would lose the caller's. An empty optional marks a variable that was unset.
    if (savedEnvironment_.empty()) {
        for (const char* name : kClientVariables) {
            const char* value = getenv(name);
            savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    setenv("PIPEWIRE_RUNTIME_DIR", dir_.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    setenv("PULSE_SERVER", ("unix:" + dir_ + "/pulse/native").c_str(), 1);
    if (generousLatency_)
        setenv("PULSE_LATENCY_MSEC", test_latency::kPulseMilliseconds, 1);
    else
        unsetenv("PULSE_LATENCY_MSEC");
}

void PrivatePipeWire::restoreClients() {
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    savedEnvironment_.clear();
}
