#include "platform/soundscape/SoundscapeSource.h"

#include "tests/soundscape/TestSounds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

using namespace soundscape_test;
using soundscape::SoundscapeSource;

namespace {

constexpr int kFileRate = 44100;
constexpr std::uint32_t kOutputRate = 48000;

// Waits for `done` with a generous deadline; says whether it came.
template <class Condition>
bool waitFor(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SoundscapeThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(writeSound(path_, Encoding::wavFloat, kFileRate, 2, kFileRate / 4, sine(401, kFileRate, 0.5)), "");
    }

    TempFolder folder_;
    const std::string path_ = folder_.file("loop.wav");
};

// The audio thread reads on, as fast as it can, through many refills, while
// the source is closed; once closed, what was decoded plays out and then
// only silence comes.
TEST_F(SoundscapeThreads, CloseWhileTheAudioThreadReads) {
    auto opened = SoundscapeSource::open(path_, kOutputRate);
    ASSERT_TRUE(opened.source) << opened.error;
    SoundscapeSource& source = *opened.source;

    std::atomic<std::uint64_t> realFrames{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float block[256 * 2];
        while (!stop.load()) realFrames.fetch_add(source.read(block, 256));
    });
    EXPECT_TRUE(waitFor([&] { return realFrames.load() > 4 * source.bufferFrames(); }));
    source.close();
    stop = true;
    audio.join();

    std::vector<float> rest(source.bufferFrames() * 2);
    source.read(rest.data(), static_cast<std::uint32_t>(rest.size() / 2));
    float block[256 * 2];
    EXPECT_EQ(source.read(block, 256), 0u);
    EXPECT_GT(source.underrunFrames(), 0u);
}

// Destroyed at once, while the decoding thread is busy filling the ring
// after a read, again and again.
TEST_F(SoundscapeThreads, DestroyWhileDecoding) {
    for (int round = 0; round < 20; ++round) {
        auto opened = SoundscapeSource::open(path_, kOutputRate);
        ASSERT_TRUE(opened.source) << opened.error;
        float block[1024 * 2];
        for (int i = 0; i < 8; ++i) opened.source->read(block, 1024);
        opened.source.reset();
    }
}

// A file whose reads hang (a pipe its writer keeps open, as a lost network
// share would): close gives up on the decoding thread after its deadline
// instead of waiting for the read, and the thread ends on its own later.
TEST_F(SoundscapeThreads, CloseGivesUpOnAReadThatHangs) {
    const std::string wav = folder_.file("second.wav"), pipe = folder_.file("pipe.wav");
    ASSERT_EQ(writeSound(wav, Encoding::wav16, kFileRate, 2, kFileRate, sine(401, kFileRate, 0.5)), "");
    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    // The writer puts the whole file in the pipe, which it keeps open.
    int writerEnd = -1;
    std::thread writer([&] {
        writerEnd = ::open(pipe.c_str(), O_WRONLY);
        fcntl(writerEnd, F_SETPIPE_SZ, 1 << 20);
        for (std::size_t done = 0; writerEnd >= 0 && done < bytes.size();) {
            const ssize_t wrote = ::write(writerEnd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
    });
    auto opened = SoundscapeSource::open(pipe, kOutputRate);
    writer.join();
    ASSERT_TRUE(opened.source) << opened.error;
    ASSERT_GE(writerEnd, 0);

    // Room in the ring, so the thread reads on until the pipe is empty and
    // its next read waits for the writer.
    std::vector<float> frames(opened.source->bufferFrames() * 2);
    opened.source->read(frames.data(), static_cast<std::uint32_t>(frames.size() / 2));
    EXPECT_TRUE(waitFor([&] {
        int waiting = -1;
        return ioctl(writerEnd, FIONREAD, &waiting) == 0 && waiting == 0;
    }));

    auto closing = std::async(std::launch::async, [&] { opened.source->close(); });
    EXPECT_EQ(closing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ::close(writerEnd);  // the hung read ends, and the thread with it
    closing.wait();
    opened.source.reset();
}

}  // namespace
