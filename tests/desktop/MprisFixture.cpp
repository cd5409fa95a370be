/*
 * Starts one bus and then the application before the first test, ends them in reverse order after
 * the last, and fails each MprisTest if the bus is not ready.
 */
#include "tests/desktop/MprisFixture.h"

#include "tests/desktop/PrivateSessionBus.h"

using testing_support::PrivateSessionBus;

namespace {

PrivateSessionBus* bus = nullptr;
QCoreApplication* application = nullptr;

class BusAndApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        bus = new PrivateSessionBus;  // sets DBUS_SESSION_BUS_ADDRESS before Qt reads it
        application = new QCoreApplication(argc_, argv_);
    }
    void TearDown() override {
        delete application;
        delete bus;
    }

private:
    int argc_ = 1;
    char name_[16] = "desktop_tests";
    char* argv_[2] = {name_, nullptr};
};

// Runs during static initialisation, so before RUN_ALL_TESTS; gtest owns the environment and
// deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new BusAndApplication);

}  // namespace

void MprisTest::SetUp() { ASSERT_TRUE(bus->ready()) << bus->problem(); }
