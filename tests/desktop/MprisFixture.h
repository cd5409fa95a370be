#pragma once
// The media player service on a private session bus, over controls that
// record what reaches them, with the clients a desktop would use (BusClient).

#include "tests/desktop/BusClient.h"
#include "app/desktop/MediaPlayerControls.h"
#include "app/desktop/MediaPlayerService.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the window would do: play, pause and stop change what playing()
// answers; a program (`program`) may be moved. Every request is written down
// by name, a move with where to.
class RecordingControls final : public MediaPlayerControls {
public:
    void play() override { record("play"), isPlaying = true, isPaused = false; }
    void stop() override { record("stop"), isPlaying = false, isPaused = false; }
    void pause() override { record("pause"), isPaused = isPlaying && program, isPlaying = false; }
    bool playing() const override { return isPlaying; }
    bool paused() const override { return isPaused; }
    void quit() override { record("quit"); }
    void raise() override { record("raise"); }
    bool canSeek() const override { return program; }
    std::int64_t positionMicroseconds() const override { return position; }
    std::optional<std::int64_t> lengthMicroseconds() const override { return length; }
    void seekTo(std::int64_t to) override {
        record(("seek " + std::to_string(to)).c_str());
        position = to;
    }

    std::vector<std::string> calls;
    bool isPlaying = false;
    bool isPaused = false;
    bool program = false;
    std::int64_t position = 0;
    std::optional<std::int64_t> length;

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
