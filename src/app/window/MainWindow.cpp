#include "MainWindow.h"

#include "ControlPanel.h"
#include "SinewaveController.h"
#include "WindowShortcuts.h"

#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include <array>

namespace {

struct TroubleText {
    SoundTrouble trouble;
    const char* text;
};

constexpr std::array<TroubleText, 5> kTroubleTexts{{
    {SoundTrouble::noServer, "No sound server: press Play to try again"},
    {SoundTrouble::noDevice, "The sound device could not be opened: press Play to try again"},
    {SoundTrouble::didNotStart, "Sound did not start: press Play to try again"},
    {SoundTrouble::serverWentAway, "Sound stopped: the sound server went away"},
    {SoundTrouble::deviceWentAway, "Sound stopped: the sound device went away"},
}};

QString troubleText(SoundTrouble trouble) {
    for (const TroubleText& row : kTroubleTexts)
        if (row.trouble == trouble) return row.text;
    return {};
}

QString titleFor(bool playing) {
    return playing ? QStringLiteral("Playing \u2014 ") + MainWindow::kName : QString(MainWindow::kName);
}

const char* const kAboutText =
    "<h3>Binaural Beats " BINAURAL_VERSION "</h3>"
    "<p>Binaural-beat tones: two voices, each a carrier a little higher in one ear than in the other, "
    "over pink noise.</p>"
    "<p><b>Listening safely.</b> Listen on headphones, so that each ear hears its own tone. Keep the "
    "volume low. Do not listen while driving or operating machinery.</p>"
    "<p>Free software under the MIT licence.</p>";

}  // namespace

QIcon applicationIcon() {
    QIcon compiledIn;
    QDirIterator sizes(":/icons", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) compiledIn.addFile(sizes.next());
    return QIcon::fromTheme("binaural-beats", compiledIn);
}

MainWindow::MainWindow(ControlPanel& panel) : panel_(panel), soundStatus_(new QLabel(this)) {
    setObjectName("mainWindow");
    setWindowTitle(titleFor(false));
    setWindowIcon(applicationIcon());
    setCentralWidget(&panel_.window());
    buildMenus();
    soundStatus_->setObjectName("soundStatus");
    soundStatus_->setAccessibleName("Sound status");
    statusBar()->addWidget(soundStatus_, 1);
    panel_.whenSoundChanges([this] { showSound(); });
}

MainWindow::~MainWindow() {
    panel_.whenSoundChanges(nullptr);
    takeCentralWidget();  // the panel's, to destroy
}

void MainWindow::wake() {
    panel_.controller().awakeFromNib();
    showSound();
}

void MainWindow::setOpenProgramHandler(std::function<void()> open) {
    openProgramHandler_ = std::move(open);
    openProgram_->setEnabled(static_cast<bool>(openProgramHandler_));
}

QString MainWindow::soundStatus() const { return soundStatus_->text(); }

void MainWindow::showShortcuts() { makeShortcutsDialog(*this)->show(); }

// Not modal: the window goes on working, and quitting still works, while it shows.
void MainWindow::showAbout() {
    auto* about = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About ") + kName, kAboutText,
                                  QMessageBox::Close, this);
    about->setObjectName("aboutBox");
    about->setTextFormat(Qt::RichText);
    about->setIconPixmap(windowIcon().pixmap(64));
    about->setWindowModality(Qt::NonModal);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    openProgram_ = file->addAction("&Open program\u2026", QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] {
        if (openProgramHandler_) openProgramHandler_();
    });
    openProgram_->setEnabled(false);
    file->addSeparator();
    QAction* quit = file->addAction("&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { close(); });
    quit->setShortcutContext(Qt::ApplicationShortcut);  // from the dialogs too

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&Keyboard shortcuts", this, [this] { showShortcuts(); });
    help->addAction(QStringLiteral("&About ") + kName, this, [this] { showAbout(); });
}

void MainWindow::showSound() {
    const SoundState sound = panel_.sound();
    setWindowTitle(titleFor(sound.playing));
    soundStatus_->setText(troubleText(sound.trouble));
}
