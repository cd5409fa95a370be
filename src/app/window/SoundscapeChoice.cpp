/*
 * Lets a person pick a sound file, opens it in the background and hands the decoded source with
 * its level to the session. A request goes through choose, which starts the opening; its answer
 * ends in take on success, or leaves the previous sound in place on failure. A running request
 * number decides which answer still counts, and show redraws the row from the path in use and the
 * one being opened. Settings are written once remember has supplied them.
 */
#include "app/window/SoundscapeChoice.h"

#include "app/window/WindowSettings.h"
#include "platform/soundscape/SoundscapeSource.h"
#include "session/SoundSession.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVariant>

namespace {

constexpr const char* kFileKey = "soundscape/file";
constexpr const char* kLevelKey = "soundscape/level";

// Paths are held as the file system's bytes; this decodes them for display, the reverse of the
// encodeName used on the way in.
QString shown(const std::string& path) { return QFile::decodeName(path.c_str()); }

struct Opened {
    std::string path;
    std::shared_ptr<voices::MixInput> source;
    std::string error;
};

}  // namespace

SoundscapeChoice::SoundscapeChoice(QBoxLayout& row, SoundSession& session, Hooks hooks)
    : session_(session), hooks_(std::move(hooks)), chooseButton_(new QPushButton("Soun&dscape\u2026")),
      noneButton_(new QPushButton("None")), name_(new QLabel), level_(new QSlider(Qt::Horizontal)),
      levelText_(new QLabel) {
    chooseButton_->setObjectName("soundscapeButton");
    chooseButton_->setAccessibleName("Choose a soundscape file");
    noneButton_->setObjectName("soundscapeNone");
    noneButton_->setAccessibleName("No soundscape");
    name_->setObjectName("soundscapeName");
    // Plain text, so a file name that looks like markup is shown as it is spelt.
    name_->setTextFormat(Qt::PlainText);
    name_->setAccessibleName("Soundscape");
    level_->setObjectName("soundscapeLevel");
    level_->setAccessibleName("Soundscape level");
    level_->setRange(0, 100);
    level_->setValue(kDefaultPercent);
    levelText_->setObjectName("soundscapeLevelText");
    row.addWidget(chooseButton_);
    row.addWidget(name_, 1);
    row.addWidget(noneButton_);
    row.addWidget(level_);
    row.addWidget(levelText_);
    QObject::connect(chooseButton_, &QPushButton::clicked, chooseButton_, [this] { chooseFile(); });
    QObject::connect(noneButton_, &QPushButton::clicked, noneButton_, [this] { choose({}); });
    QObject::connect(level_, &QSlider::valueChanged, level_, [this](int percent) {
        session_.setSoundscapeLevel(level());
        levelText_->setText(QString::number(percent) + " %");
        level_->setAccessibleDescription(levelText_->text());
        if (settings_) settings_->setValue(kLevelKey, percent);
    });
    show();
}

double SoundscapeChoice::level() const { return level_->value() / 100.0; }

void SoundscapeChoice::choose(const std::string& path) {
    // Each request outdates those before it: pick A (1), then B (2), and A's answer finds 1 != 2
    // and is dropped, however late it comes. None raises the number too, so it also cancels an
    // opening under way.
    const std::uint64_t id = ++latest_;
    if (path.empty()) {
        // Cleared before take, whose show would otherwise still read "Opening".
        loading_.clear();
        take({}, nullptr);
        return;
    }
    loading_ = path;
    show();
    const double rate = session_.sampleRate() > 0.0 ? session_.sampleRate() : 48000.0;
    // The first function works on copies and touches no member, as it runs off the window's
    // thread; the second applies the result.
    work_.run<Opened>(
        [path, rate] {
            soundscape::OpenedSoundscape opened = soundscape::SoundscapeSource::open(path, static_cast<std::uint32_t>(rate));
            return Opened{path, std::move(opened.source), std::move(opened.error)};
        },
        [this, id](Opened& opened) {
            if (id != latest_) return;
            loading_.clear();
            if (!opened.source) {
                // With nothing in use, the remembered name is emptied so the next launch does not
                // try it again; otherwise the setting still names the file in use.
                if (path_.empty() && settings_) settings_->setValue(kFileKey, QString());  // gone since the last run
                show();
                if (hooks_.refused) hooks_.refused(opened.error);
                return;
            }
            take(std::move(opened.path), std::move(opened.source));
        });
}

bool SoundscapeChoice::chooseFile() {
    const QString folder = path_.empty() ? QString() : QFileInfo(shown(path_)).absolutePath();
    const QString path =
        QFileDialog::getOpenFileName(chooseButton_->window(), "Choose a soundscape", folder,
                                     "Sound files (*.wav *.flac *.ogg *.oga *.mp3);;All files (*)");
    // Cancelling must not reach choose, where an empty path means None.
    if (path.isEmpty()) return false;
    choose(QFile::encodeName(path).toStdString());
    return true;
}

// Path and source change together here, and the session has the new source before the changed hook
// runs.
void SoundscapeChoice::take(std::string path, std::shared_ptr<voices::MixInput> source) {
    path_ = std::move(path);
    source_ = std::move(source);
    session_.setSoundscape(source_, level());
    // Stored as an absolute path, so it holds when the next launch starts in another folder.
    if (settings_) settings_->setValue(kFileKey, path_.empty() ? QString() : QFileInfo(shown(path_)).absoluteFilePath());
    show();
    if (hooks_.changed) hooks_.changed();
}

void SoundscapeChoice::show() {
    const QString name = path_.empty() ? QStringLiteral("No soundscape") : QFileInfo(shown(path_)).fileName();
    name_->setText(loading() ? "Opening " + QFileInfo(shown(loading_)).fileName() + "\u2026" : name);
    name_->setToolTip(path_.empty() ? QString() : shown(path_));
    name_->setAccessibleDescription(name_->text());
    noneButton_->setEnabled(!path_.empty() || loading());
    level_->setEnabled(!path_.empty());
    levelText_->setText(QString::number(level_->value()) + " %");
}

void SoundscapeChoice::remember(WindowSettings& settings, QWidget& panel) {
    const QVariant percent = settings.value(kLevelKey, panel);
    // Set while settings_ is still null, so the slider's handler passes the level on without
    // writing it back.
    if (percent.isValid()) level_->setValue(percent.toInt());
    const std::string file = QFile::encodeName(settings.value(kFileKey, panel).toString()).toStdString();
    settings_ = &settings;
    if (!file.empty()) choose(file);
}
