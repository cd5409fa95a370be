// The person's own programs in the window's Program choice: where they are
// listed and how, choosing and playing one, and the list following their
// folder, from a data folder of the test's own.

#include "app/window/ProgramSection.h"
#include "program/BuiltInPrograms.h"
#include "program/UserPrograms.h"
#include "tests/app/OpenedFile.h"
#include "tests/app/WindowFixture.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTemporaryDir>

#include <fstream>

namespace {

const char* const kTwoMinutes = "## Two calm minutes\n-SE\na: pink/20 200+10/20\noff: -\nNOW a\n+00:02 off\n";
const char* const kWithoutAnEnd = "a: pink/20 300+4/20\nNOW a\n";

class MyProgramsTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
        folder_ = program::userProgramsFolder();
        for (const auto& [name, text] : before_) save(name, text);
        WindowTest::SetUp();
        wake();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    void save(const std::string& name, const std::string& text) {
        std::string error;
        ASSERT_TRUE(program::UserPrograms(folder_).save(name, text, error)) << error;
    }
    std::string pathOf(const std::string& name) const { return folder_ + "/" + name + ".sbg"; }

    QComboBox* choice() { return find<QComboBox>("programChoice"); }
    static int builtInsEnd() { return 1 + static_cast<int>(program::builtInPrograms().size()); }
    // What the choice lists after the built-ins.
    QStringList afterBuiltIns() {
        QStringList texts;
        for (int i = builtInsEnd(); i < choice()->count(); ++i) texts << choice()->itemText(i);
        return texts;
    }
    // Waits, with a generous deadline, for the folder's news to reach the list.
    bool listsSoon(const QStringList& expected) {
        return QTest::qWaitFor([&] { return afterBuiltIns() == expected; }, 20000);
    }
    int indexOf(const QString& text) {
        const int index = choice()->findText(text);
        EXPECT_GE(index, 0) << text.toStdString();
        return index;
    }
    QString label(const std::string& name) { return find<QLabel>(name)->text(); }

    std::vector<std::pair<std::string, std::string>> before_;  // saved before the window is made

private:
    QTemporaryDir data_;
    std::string folder_;
};

class ListedAtStart : public MyProgramsTest {
protected:
    ListedAtStart() {
        before_ = {{"wind-down", "## Mine, slower\n" + std::string(kWithoutAnEnd)},
                   {"calm", kTwoMinutes},
                   {"bare", kWithoutAnEnd},
                   {"broken", "a: 200+4/20\nNOW b\n"}};
    }
};

}  // namespace

// Under a separator after the built-ins, in name order, before an opened
// file; one named like a built-in is marked as the person's, and each
// carries its description (or, without one, its file) for the pointer and
// a screen reader.
TEST_F(ListedAtStart, AfterTheBuiltInsUnderASeparator) {
    EXPECT_EQ(afterBuiltIns(), (QStringList{"", "bare", "broken", "calm", "wind-down (mine)"}));
    EXPECT_FALSE(choice()->model()->flags(choice()->model()->index(builtInsEnd(), 0)) & Qt::ItemIsEnabled);
    const struct {
        QString text;
        QString about;
    } described[] = {{"calm", "Two calm minutes"},
                     {"wind-down (mine)", "Mine, slower"},
                     {"bare", QString::fromStdString(pathOf("bare"))}};
    for (const auto& item : described) {
        EXPECT_EQ(choice()->itemData(indexOf(item.text), Qt::ToolTipRole).toString(), item.about);
        EXPECT_EQ(choice()->itemData(indexOf(item.text), Qt::AccessibleDescriptionRole).toString(), item.about);
    }

    QTemporaryDir elsewhere;
    const std::string opened = elsewhere.filePath("opened.sbg").toStdString();
    std::ofstream(opened) << kWithoutAnEnd;
    ASSERT_TRUE(openAndWait(panel->programs(), opened));
    EXPECT_EQ(afterBuiltIns().last(), "opened.sbg");
    EXPECT_EQ(choice()->currentText(), "opened.sbg");
}

// A name as long as a save takes is shortened in the middle, both ends
// kept, to the room of 32 characters, so it cannot widen the window.
TEST_F(MyProgramsTest, ALongNameIsShortenedInTheMiddle) {
    save("start" + std::string(program::kMaxProgramNameBytes - 8, 'x') + "end", kWithoutAnEnd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return afterBuiltIns().size() == 2; }, 20000));
    const QString shown = afterBuiltIns().last();
    EXPECT_TRUE(shown.startsWith("start") && shown.endsWith("end") && shown.contains(QChar(0x2026)))
        << shown.toStdString();
    const QFontMetrics metrics = choice()->fontMetrics();
    EXPECT_LE(metrics.horizontalAdvance(shown), metrics.averageCharWidth() * 32);
}

// Chosen, the person's program shows and plays as an opened file does;
// theirs, not the built-in of the same name. One that cannot be played says
// where and why, and what was chosen before plays on.
TEST_F(ListedAtStart, ChoosingOnePlaysItAndABrokenOneSaysWhy) {
    choice()->setCurrentIndex(indexOf("calm"));
    EXPECT_EQ(panel->programs().errorText(), "");
    EXPECT_EQ(label("programDescription"), "Two calm minutes");
    EXPECT_EQ(label("programTime"), "0:00 / 2:00");
    click("playButton");
    EXPECT_EQ(panel->programs().player().state(), ProgramPlayer::State::Driving);
    EXPECT_TRUE(device.running());

    choice()->setCurrentIndex(indexOf("broken"));
    EXPECT_EQ(panel->programs().errorText(), pathOf("broken") + ":2: unknown set or block 'b'");
    EXPECT_EQ(label("programTime"), "0:00 / 2:00");
    EXPECT_EQ(panel->programs().player().state(), ProgramPlayer::State::Driving);

    choice()->setCurrentIndex(indexOf("wind-down (mine)"));
    EXPECT_EQ(panel->programs().errorText(), "");
    EXPECT_EQ(label("programDescription"), "Mine, slower");
    EXPECT_EQ(label("programTime"), "0:00 / no end");
}

// Programs saved or removed while the window is open come and go from the
// choice, the folder itself made after the window; what is chosen stays
// chosen (and listed, while it plays, though its file has gone), with
// nothing chosen anew.
TEST_F(MyProgramsTest, TheListFollowsTheFolder) {
    EXPECT_EQ(afterBuiltIns(), QStringList{});
    save("calm", kTwoMinutes);
    EXPECT_TRUE(listsSoon(QStringList{"", "calm"})) << afterBuiltIns().join(",").toStdString();

    choice()->setCurrentIndex(indexOf("calm"));
    int chosen = 0;
    QObject::connect(choice(), &QComboBox::currentIndexChanged, choice(), [&chosen] { ++chosen; });
    save("alpha", kWithoutAnEnd);
    save("zeta", kWithoutAnEnd);
    EXPECT_TRUE(listsSoon(QStringList{"", "alpha", "calm", "zeta"})) << afterBuiltIns().join(",").toStdString();
    EXPECT_EQ(choice()->currentText(), "calm");

    std::string error;
    ASSERT_TRUE(program::UserPrograms(program::userProgramsFolder()).remove("calm", error)) << error;
    ASSERT_TRUE(program::UserPrograms(program::userProgramsFolder()).remove("alpha", error)) << error;
    EXPECT_TRUE(listsSoon(QStringList{"", "calm", "zeta"})) << afterBuiltIns().join(",").toStdString();
    EXPECT_EQ(choice()->currentText(), "calm");
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(label("programTime"), "0:00 / 2:00");
}

// A file rewritten in place changes nothing the folder tells of: opening
// the list reads it again.
TEST_F(ListedAtStart, OpeningTheListReadsItAgain) {
    std::ofstream(pathOf("calm"), std::ios::trunc) << "## Calmer now\n" << kWithoutAnEnd;
    choice()->showPopup();
    EXPECT_EQ(choice()->itemData(indexOf("calm"), Qt::ToolTipRole).toString(), "Calmer now");
    choice()->hidePopup();
}
