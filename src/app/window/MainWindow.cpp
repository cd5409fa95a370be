#include "app/window/MainWindow.h"

#include "app/window/ControlPanel.h"
#include "app/window/ProgramSection.h"
#include "session/SinewaveController.h"
#include "app/window/WindowShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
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

QIcon compiledInIcon() {
    QIcon compiledIn;
    QDirIterator sizes(":/icons", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext()) compiledIn.addFile(sizes.next());
    return compiledIn;
}

MainWindow::MainWindow(ControlPanel& panel)
    : panel_(panel), scroller_(new QScrollArea(this)), soundStatus_(new QLabel(this)) {
    setObjectName("mainWindow");
    setWindowTitle(titleFor(false));
    scroller_->setObjectName("panelScroller");
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);  // no tab stop of its own
    scroller_->setWidgetResizable(true);
    scroller_->setWidget(&panel_.window());
    panel_.window().installEventFilter(this);
    setCentralWidget(scroller_);
    buildMenus();
    soundStatus_->setObjectName("soundStatus");
    soundStatus_->setAccessibleName("Sound status");
    soundStatus_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(soundStatus_, 1);
    panel_.whenSoundChanges(this, [this] { showSound(); });
}

MainWindow::~MainWindow() {
    panel_.whenSoundChanges(this, nullptr);
    panel_.window().removeEventFilter(this);
    scroller_->takeWidget();  // the panel's, to destroy
}

void MainWindow::wake(const std::function<void()>& wakeUp) {
    fitToScreen();
    if (wakeUp)
        wakeUp();
    else
        panel_.controller().awakeFromNib();
    showSound();
    // Reading the icon theme's folders and the icon's images takes longer
    // than showing the window: the icon follows a moment later.
    QTimer::singleShot(0, this, [this] { takeIcon(); });
}

// The installed theme's icon where it has one, else the compiled-in one,
// for the frame and its dialogs.
void MainWindow::takeIcon() {
    const QIcon icon = QIcon::fromTheme(kIconName, compiledInIcon());
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

// The panel's layout asks for a new size once the layout has settled; the
// frame follows after that.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &panel_.window() && event->type() == QEvent::LayoutRequest && isVisible())
        QTimer::singleShot(0, this, [this] { fitToPanel(); });
    return QMainWindow::eventFilter(watched, event);
}

// The whole panel as wide as it likes (narrower only where the screen is),
// with room beside it for the scroll bar it may then need, and the menus and
// the status line above and below.
QSize MainWindow::wantedSize() const {
    const QWidget& content = panel_.window();
    const int bar = scroller_->verticalScrollBar()->sizeHint().width();
    const int width = std::clamp(content.sizeHint().width(), content.minimumSizeHint().width(),
                                 std::max(roomOnScreen().width() - bar, content.minimumSizeHint().width()));
    const int height = content.hasHeightForWidth() ? content.heightForWidth(width) : content.sizeHint().height();
    return {width + bar, std::max(height, content.minimumSizeHint().height()) + menuBar()->sizeHint().height() +
                             statusBar()->sizeHint().height()};
}

QSize MainWindow::roomOnScreen() const {
    const QSize usable = screen()->availableGeometry().size();
    return {usable.width(), usable.height() - kTitleBarAndPanel};
}

// The frame may be made no narrower than the panel at its narrowest.
int MainWindow::narrowest() const {
    const int bar = scroller_->verticalScrollBar()->sizeHint().width();
    return std::min(panel_.window().minimumSizeHint().width() + bar, roomOnScreen().width());
}

void MainWindow::fitToScreen() {
    setMinimumWidth(narrowest());
    fittedSize_ = wantedSize().boundedTo(roomOnScreen());
    resize(fittedSize_);
}

// Grows to show what the panel now holds, within the screen. A frame still
// at the size it gave itself follows the panel back down too (a program's
// details gone); one the person resized never shrinks.
void MainWindow::fitToPanel() {
    setMinimumWidth(narrowest());
    const QSize wanted = wantedSize().boundedTo(roomOnScreen());
    const QSize next = size() == fittedSize_ ? wanted : size().expandedTo(wanted);
    if (next == wanted) fittedSize_ = wanted;
    if (next != size()) resize(next);
}

void MainWindow::setOpenProgramHandler(std::function<void()> open) {
    openProgramHandler_ = std::move(open);
    openProgram_->setEnabled(static_cast<bool>(openProgramHandler_));
}

void MainWindow::setEditProgramHandler(std::function<void()> edit) {
    editProgramHandler_ = std::move(edit);
    editProgram_->setEnabled(static_cast<bool>(editProgramHandler_));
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
    recent_ = file->addMenu("Open &recent");
    recent_->setObjectName("recentMenu");
    // Listed as it opens: the files and whether they are there change meanwhile.
    connect(recent_, &QMenu::aboutToShow, this, [this] { listRecent(); });
    listRecent();
    editProgram_ = file->addAction("&Edit program…", QKeySequence(Qt::CTRL | Qt::Key_E), this, [this] {
        if (editProgramHandler_) editProgramHandler_();
    });
    editProgram_->setEnabled(false);
    file->addSeparator();
    QAction* quit = file->addAction("&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { close(); });
    quit->setShortcutContext(Qt::ApplicationShortcut);  // from the dialogs too

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&Keyboard shortcuts", this, [this] { showShortcuts(); });
    help->addAction(QStringLiteral("&About ") + kName, this, [this] { showAbout(); });
}

void MainWindow::listRecent() {
    recent_->clear();
    const QStringList& files = panel_.programs().recentFiles();
    if (files.isEmpty()) recent_->addAction("No files opened yet")->setEnabled(false);
    for (const QString& path : files) {
        const QFileInfo info(path);
        const bool there = info.isFile();
        QAction* entry = recent_->addAction(there ? info.fileName() : info.fileName() + " (gone)", this, [this, path] {
            panel_.programs().openFile(QFile::encodeName(path).toStdString());
        });
        entry->setToolTip(path);
        entry->setStatusTip(path);
        entry->setEnabled(there);
    }
}

void MainWindow::showSound() {
    const SoundState sound = panel_.sound();
    setWindowTitle(titleFor(sound.playing));
    // A screen reader has the name; the words are its description.
    const QString status = troubleText(sound.trouble);
    if (status == soundStatus_->text()) return;
    soundStatus_->setText(status);
    soundStatus_->setAccessibleDescription(status);
}
