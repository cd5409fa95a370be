// The frame around the panel: its menus and their keys, the files opened
// last, the shortcut list drawn from the window itself, the About box, the
// icon, the title while sound plays, and the status line when the sound is
// not what Play promised (no device at wake-up, a play that started nothing,
// a stream that ended on its own), each followed by a play that plays once
// the device answers.

#include "app/window/MainWindow.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/WindowFixture.h"
#include "app/window/ProgramPlot.h"
#include "app/window/WindowShortcuts.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QComboBox>
#include <QShortcut>
#include <QTableWidget>

#include <fstream>
#include <functional>
#include <set>

namespace {

const QString kIdleTitle = "Binaural Beats";
const QString kPlayingTitle = "Playing \u2014 Binaural Beats";

class FrameTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (panel) frame = std::make_unique<MainWindow>(*panel);
    }

    std::string wakeFrame() {
        return stderrOf([&] { frame->wake(); });
    }
    void wakeActive() {
        wakeFrame();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }

    // The menu bar's entry `menu`, then its item `item`, by their texts.
    QAction* menuItem(const QString& menu, const QString& item) {
        for (QAction* entry : frame->menuBar()->actions()) {
            if (entry->text() != menu || !entry->menu()) continue;
            for (QAction* action : entry->menu()->actions())
                if (action->text() == item) return action;
        }
        ADD_FAILURE() << "no " << menu.toStdString() << " > " << item.toStdString();
        return nullptr;
    }

    template <class Dialog>
    Dialog* shownDialog(const char* name) {
        auto* dialog = frame->findChild<Dialog*>(name);
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    QLabel* statusLine() { return frame->findChild<QLabel*>("soundStatus"); }

    std::unique_ptr<MainWindow> frame;  // goes before the panel
};

std::set<QString> keysOf(const std::vector<WindowShortcut>& list) {
    std::set<QString> keys;
    for (const WindowShortcut& shortcut : list) keys.insert(shortcut.keys.toString());
    return keys;
}

bool lists(const std::vector<WindowShortcut>& list, const QString& keys, const QString& does) {
    for (const WindowShortcut& shortcut : list)
        if (shortcut.keys == QKeySequence(keys) && shortcut.does == does) return true;
    return false;
}

}  // namespace

TEST_F(FrameTest, TheTitleSaysWhenSoundPlaysHoweverItStops) {
    wakeFrame();
    EXPECT_EQ(frame->windowTitle(), kIdleTitle);
    EXPECT_EQ(frame->soundStatus(), "");

    click("playButton");
    EXPECT_EQ(frame->windowTitle(), kPlayingTitle);
    click("stopButton");
    EXPECT_EQ(frame->windowTitle(), kIdleTitle);

    // The sleep timer stops the engine itself: the watch sees it.
    minutesField()->setValue(1);
    click("playButton");
    click("startTrigger");
    timers.advance(60s);
    ASSERT_FALSE(device.running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->windowTitle() == kIdleTitle; }, 1000));
    EXPECT_EQ(frame->soundStatus(), "");
}

struct Trouble {
    std::string name;
    std::function<void(TestAudioDevice&)> breakDevice;
    std::function<void(TestAudioDevice&)> repairDevice;
    QString status;  // once play was pressed
};

class SoundTroubleTest : public FrameTest, public ::testing::WithParamInterface<Trouble> {};

// Whatever kept the sound from playing, the status line says so and one
// press of play plays once the device works.
TEST_P(SoundTroubleTest, TheStatusLineSaysWhyAndPlayPlaysOnceTheDeviceWorks) {
    GetParam().breakDevice(device);
    wakeFrame();
    stderrOf([&] { click("playButton"); });
    EXPECT_FALSE(device.running());
    EXPECT_EQ(frame->soundStatus(), GetParam().status);
    EXPECT_EQ(statusLine()->accessibleDescription(), GetParam().status);  // what a screen reader is given
    EXPECT_EQ(frame->windowTitle(), kIdleTitle);

    GetParam().repairDevice(device);
    stderrOf([&] { click("playButton"); });
    EXPECT_TRUE(device.running());
    EXPECT_EQ(frame->soundStatus(), "");
    EXPECT_EQ(statusLine()->accessibleDescription(), "");
    EXPECT_EQ(frame->windowTitle(), kPlayingTitle);
}

INSTANTIATE_TEST_SUITE_P(
    Device, SoundTroubleTest,
    ::testing::Values(
        Trouble{"NoServer",
                [](TestAudioDevice& d) {
                    d.setStatus(TestAudioDevice::Call::GetHardwareProperty, kAudioStatusNotRunning);
                },
                [](TestAudioDevice& d) { d.setStatus(TestAudioDevice::Call::GetHardwareProperty, 0); },
                "No sound server: press Play to try again"},
        Trouble{"UnplayableFormat",
                [](TestAudioDevice& d) {
                    auto format = TestAudioDevice::floatStereoFormat(48000);
                    format.mFormatFlags = kAudioFormatFlagIsPacked;
                    d.setStreamFormat(format);
                },
                [](TestAudioDevice& d) { d.setStreamFormat(TestAudioDevice::floatStereoFormat(48000)); },
                "The sound device could not be opened: press Play to try again"},
        Trouble{"StartRefused",
                [](TestAudioDevice& d) { d.setStatus(TestAudioDevice::Call::Start, kAudioStatusUnspecified); },
                [](TestAudioDevice& d) { d.setStatus(TestAudioDevice::Call::Start, 0); },
                "Sound did not start: press Play to try again"}),
    RowName());

// Said at wake-up already, before anyone presses play.
TEST_F(FrameTest, NoServerAtWakeUpIsSaidAtOnce) {
    device.setStatus(TestAudioDevice::Call::GetHardwareProperty, kAudioStatusNotRunning);
    wakeFrame();
    EXPECT_EQ(frame->soundStatus(), "No sound server: press Play to try again");
}

struct Ending {
    std::string name;
    StreamEnd why;
    QString status;
};

class StreamEndTest : public FrameTest, public ::testing::WithParamInterface<Ending> {};

// The driver's stream ended while the engine believed it played: the panel
// stops the engine, the status line says why, and the next play plays.
TEST_P(StreamEndTest, IsStoppedAsTheStopButtonDoesAndSaidOnTheStatusLine) {
    wakeFrame();
    click("playButton");
    ASSERT_TRUE(device.running());
    levels.endStream(GetParam().why);

    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->soundStatus() == GetParam().status; }, 1000))
        << frame->soundStatus().toStdString();
    EXPECT_FALSE(engine().soundPlaying);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(device.callCount(TestAudioDevice::Call::RemoveIOProc), 1u);
    EXPECT_EQ(frame->windowTitle(), kIdleTitle);

    levels.ended = false;  // the server is back
    click("playButton");
    EXPECT_TRUE(device.running());
    EXPECT_EQ(frame->soundStatus(), "");
    EXPECT_EQ(frame->windowTitle(), kPlayingTitle);
}

INSTANTIATE_TEST_SUITE_P(Driver, StreamEndTest,
                         ::testing::Values(Ending{"ServerWentAway", StreamEnd::kServerWentAway,
                                                  "Sound stopped: the sound server went away"},
                                           Ending{"DeviceWentAway", StreamEnd::kDeviceWentAway,
                                                  "Sound stopped: the sound device went away"}),
                         RowName());

TEST_F(FrameTest, OpenProgramIsGreyedUntilAHandlerIsSetThenCtrlOCallsIt) {
    wakeActive();
    QAction* open = menuItem("&File", "&Open program\u2026");
    ASSERT_EQ(open, frame->openProgramAction());
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_FALSE(open->isEnabled());

    int opened = 0;
    frame->setOpenProgramHandler([&] { ++opened; });
    EXPECT_TRUE(open->isEnabled());
    QTest::keyClick(frame->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 1000));

    frame->setOpenProgramHandler(nullptr);
    EXPECT_FALSE(open->isEnabled());
    open->trigger();
    EXPECT_EQ(opened, 1);
}

// File > Open recent, as it opens: the files last opened, most recent
// first; one gone from disk greyed and marked; a choice opens its file.
TEST_F(FrameTest, OpenRecentListsTheFilesLastOpenedAndOpensOne) {
    wakeActive();
    QMenu* recent = frame->recentMenu();
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text(), "No files opened yet");
    EXPECT_FALSE(recent->actions()[0]->isEnabled());

    QTemporaryDir folder;
    for (const char* name : {"first.sbg", "second.sbg", "third.sbg"}) {
        std::ofstream(folder.filePath(name).toStdString()) << "a: pink/20 200+10/20\nNOW a\n";
        ASSERT_TRUE(openAndWait(panel->programs(), folder.filePath(name).toStdString()));
    }
    ASSERT_TRUE(QFile::remove(folder.filePath("second.sbg")));
    emit recent->aboutToShow();
    QStringList texts;
    for (QAction* entry : recent->actions()) texts << entry->text();
    EXPECT_EQ(texts, (QStringList{"third.sbg", "second.sbg (gone)", "first.sbg"}));
    EXPECT_FALSE(recent->actions()[1]->isEnabled());
    EXPECT_EQ(recent->actions()[2]->toolTip(), folder.filePath("first.sbg"));

    recent->actions()[2]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->programs().loadingFile(); }, 60'000));
    EXPECT_EQ(find<QComboBox>("programChoice")->currentText(), "first.sbg");
    EXPECT_EQ(panel->programs().recentFiles().front(), folder.filePath("first.sbg"));
}

TEST_F(FrameTest, CtrlQClosesTheWindowWhilePlaying) {
    wakeActive();
    click("playButton");
    EXPECT_EQ(menuItem("&File", "&Quit")->shortcut(), QKeySequence("Ctrl+Q"));
    QTest::keyClick(frame->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 1000));
}

// The list is gathered from the window: what the window has is listed, each
// key once, and what is added later shows up without anyone writing it down.
TEST_F(FrameTest, TheShortcutListHoldsEveryKeyOnceAndFollowsTheWindow) {
    wakeFrame();
    const std::vector<WindowShortcut> list = windowShortcuts(*frame);
    EXPECT_TRUE(lists(list, "Ctrl+O", "Open program\u2026"));
    EXPECT_TRUE(lists(list, "Ctrl+Q", "Quit"));
    EXPECT_TRUE(lists(list, "Alt+F", "Opens the File menu"));
    EXPECT_TRUE(lists(list, "Alt+H", "Opens the Help menu"));
    EXPECT_TRUE(lists(list, "Alt+P", "Play"));
    EXPECT_TRUE(lists(list, "Alt+S", "Stop"));
    EXPECT_TRUE(lists(list, "Alt+T", "Start sleep timer"));
    EXPECT_TRUE(lists(list, "Alt+U", "Pause sleep timer"));
    EXPECT_EQ(keysOf(list).size(), list.size()) << "two shortcuts share a key";

    auto* added = new QPushButton("&Rewind", &window());
    window().layout()->addWidget(added);
    added->show();
    auto* hidden = new QPushButton("&Nothing", &window());
    hidden->hide();
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+K"), frame.get());
    shortcut->setWhatsThis("Keeps the count");
    const std::vector<WindowShortcut> grown = windowShortcuts(*frame);
    EXPECT_TRUE(lists(grown, "Alt+R", "Rewind"));
    EXPECT_TRUE(lists(grown, "Ctrl+K", "Keeps the count"));
    EXPECT_FALSE(keysOf(grown).contains("Alt+N"));
    EXPECT_EQ(grown.size(), list.size() + 2);

    menuItem("&Help", "&Keyboard shortcuts")->trigger();
    auto* dialog = shownDialog<QDialog>("shortcutsDialog");
    ASSERT_TRUE(dialog);
    auto* table = dialog->findChild<QTableWidget*>("shortcutsTable");
    ASSERT_TRUE(table);
    EXPECT_GT(table->rowCount(), static_cast<int>(grown.size()));  // and the keys that move around
    std::set<QString> shownKeys;
    for (int row = 0; row < table->rowCount(); ++row) shownKeys.insert(table->item(row, 0)->text());
    for (const WindowShortcut& each : grown)
        EXPECT_TRUE(shownKeys.contains(each.keys.toString(QKeySequence::NativeText))) << each.does.toStdString();
}

// Not modal: the window goes on working, and Ctrl+Q still quits.
TEST_F(FrameTest, AboutNamesTheVersionTheLicenceAndHowToListenSafely) {
    wakeActive();
    menuItem("&Help", "&About Binaural Beats")->trigger();
    auto* about = shownDialog<QMessageBox>("aboutBox");
    ASSERT_TRUE(about);
    const QString text = about->text();
    EXPECT_TRUE(text.contains("Binaural Beats " BINAURAL_VERSION)) << text.toStdString();
    EXPECT_TRUE(text.contains("MIT licence"));
    EXPECT_TRUE(text.contains("headphones"));
    EXPECT_TRUE(text.contains("Keep the volume low"));
    EXPECT_TRUE(text.contains("driving or operating machinery"));
    EXPECT_FALSE(about->isModal());
    QTest::keyClick(about->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 1000));
}

// A moment after the window shows: the theme's (none in the test's
// environment), else the copy compiled in, for the dialogs too.
TEST_F(FrameTest, CarriesTheApplicationsIcon) {
    wakeFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->windowIcon().isNull(); }, 1000));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(frame->windowIcon().pixmap(64).isNull());
    for (const char* size : {"48x48", "256x256"})
        EXPECT_TRUE(QFile::exists(QString(":/icons/%1/binaural-beats.png").arg(size))) << size;
}

// A program's details make the frame taller, the plot at least 120 px; a
// taller frame gives the plot its height. None gives the room back, unless
// the person has made the frame larger themselves.
TEST_F(FrameTest, GrowsForAProgramsPlotAndGivesTheRoomBack) {
    wakeActive();
    const int idle = frame->height();
    auto* choice = frame->findChild<QComboBox*>("programChoice");
    auto* plot = frame->findChild<ProgramPlot*>("programPlot");
    choice->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->height() > idle + 120 && plot->height() >= 120; }))
        << frame->height() << " " << plot->height();
    choice->setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->height() == idle; })) << frame->height();

    choice->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->height() > idle + 120; }));
    const int plotBefore = plot->height();
    const int panelBefore = window().height();
    const QSize made = frame->size() + QSize(0, 200);
    frame->resize(made);
    // The panel may have scrolled on a small screen before: what it gains
    // is the measure. Most of that is the plot's; the rest goes to the lines
    // around it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().height() >= panelBefore + 100; }))
        << window().height() << " from " << panelBefore;
    EXPECT_TRUE(QTest::qWaitFor([&] { return plot->height() - plotBefore >= (window().height() - panelBefore) * 3 / 4; }))
        << plot->height() << " from " << plotBefore << ", the panel " << window().height() << " from " << panelBefore;
    choice->setCurrentIndex(0);
    // The panel settles (its layout request, then the frame's answer to it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plot->isVisible(); }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->size(), made);
}

// The panel outlives the frame and keeps working.
TEST_F(FrameTest, HandsThePanelsWindowBackWhenItGoes) {
    wakeFrame();
    frame.reset();
    EXPECT_EQ(window().parentWidget(), nullptr);
    click("playButton");
    EXPECT_TRUE(device.running());
}
