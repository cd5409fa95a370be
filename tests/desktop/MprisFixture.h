#pragma once
// The media player service on a private session bus, over controls that
// record what reaches them, with the clients a desktop would use (BusClient).

#include "tests/desktop/BusClient.h"
#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MediaPlayerService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// What the window would do: play and stop change what playing() answers;
// every request is written down by name.
class RecordingControls final : public MediaPlayerControls {
public:
    void play() override { record("play"), isPlaying = true; }
    void stop() override { record("stop"), isPlaying = false; }
    bool playing() const override { return isPlaying; }
    void quit() override { record("quit"); }
    void raise() override { record("raise"); }

    std::vector<std::string> calls;
    bool isPlaying = false;

private:
    void record(const char* call) { calls.emplace_back(call); }
};

// One bus and one application for the whole process (a test environment
// starts them before the first test): Qt keeps its session connection until
// the process ends, so the bus must outlive every test.
class MprisTest : public ::testing::Test {
protected:
    void SetUp() override;

    RecordingControls controls;
    std::unique_ptr<MediaPlayerService> service = std::make_unique<MediaPlayerService>(controls);
};
