#include "app/window/WindowSettings.h"

#include "app/window/ValueControlTable.h"
#include "platform/toolkit/QtControls.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

using toolkit::QtValueControl;

namespace {

enum class Kind {
    controlValue,  // a value control's slider, remembered in the control's unit
    minutes,       // the sleep timer's whole minutes, as a person enters them
    flag,          // a check box or checkable button
    choice,        // a combo box's entry, by the whole number it holds as data
    text,          // a line edit's or combo box's text
    textList,      // a list of texts, such as file paths
    percent,       // a whole number from 0 to 100
    geometry,      // the top-level window's, at exit
};

struct SettingRow {
    const char* key = nullptr;
    Kind kind = Kind::flag;
    const char* control = nullptr;  // its object name in the window; nullptr: none yet
};

// The value controls' rows come from the control table, the rest from here.
constexpr SettingRow kOtherSettings[] = {
    {"sleepTimer/minutes", Kind::minutes, "timerDelay"},
    {"sleepTimer/fadeOut", Kind::flag, "fadeOutCheck"},  // alone in a file from before the lengths: on is 1 minute
    {"sleepTimer/fadeMinutes", Kind::choice, "fadeLength"},
    {"program/last", Kind::text, "programChoice"},  // a built-in or None; an opened file is program/file
    {"program/file", Kind::text, nullptr},           // the file chosen at exit; empty: none
    {"program/recent", Kind::textList, nullptr},     // the files last opened, most recent first
    {"program/folder", Kind::text, nullptr},         // where the file dialog starts
    {"soundscape/file", Kind::text, nullptr},        // empty: none
    {"soundscape/level", Kind::percent, nullptr},
    {"window/geometry", Kind::geometry, nullptr},
};

constexpr auto kSettings = [] {
    std::array<SettingRow, kValueControls.size() + std::size(kOtherSettings)> rows{};
    std::size_t at = 0;
    for (const ValueControlRow& control : kValueControls)
        rows[at++] = {control.tableRow().settingsKey, Kind::controlValue, control.sliderName};
    for (const SettingRow& other : kOtherSettings) rows[at++] = other;
    return rows;
}();

constexpr int kLongestText = 4096;
constexpr off_t kLargestFile = 1 << 20;  // far more than every key holds at its longest

QString settingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
           WindowSettings::kOrganisation + "/" + WindowSettings::kApplication + ".conf";
}

// A regular file of at most kLargestFile, or none yet. Anything else is not
// ours to read or replace: a FIFO would hold the window's start until
// someone writes to it, a device or a huge file the exit.
bool isOursToUse(const QString& path) {
    struct stat entry {};
    if (stat(QFile::encodeName(path).constData(), &entry) != 0) return errno == ENOENT;
    return S_ISREG(entry.st_mode) && entry.st_size <= kLargestFile;
}

const SettingRow* rowFor(const char* key) {
    for (const SettingRow& row : kSettings)
        if (std::strcmp(row.key, key) == 0) return &row;
    return nullptr;
}

// Numbers come back from the file as text; only a whole, finite number counts.
std::optional<double> numberIn(const QVariant& stored) {
    double value = 0.0;
    bool ok = false;
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: value = stored.toDouble(&ok); break;
    case QMetaType::QString: value = QLocale::c().toDouble(stored.toString().trimmed(), &ok); break;
    default: break;
    }
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<bool> flagIn(const QVariant& stored) {
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = stored.toString().trimmed().toLower();
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::optional<QString> textIn(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QString || stored.toString().size() > kLongestText) return std::nullopt;
    return stored.toString();
}

// One text comes back from the file as a text, more as a list.
std::optional<QStringList> textListIn(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QString) {
        if (const std::optional<QString> one = textIn(stored)) return one->isEmpty() ? QStringList() : QStringList{*one};
        return std::nullopt;
    }
    if (stored.typeId() != QMetaType::QStringList) return std::nullopt;
    QStringList texts = stored.toStringList();
    if (texts.size() > 64 || std::ranges::any_of(texts, [](const QString& t) { return t.size() > kLongestText; }))
        return std::nullopt;
    return texts;
}

bool inRange(double value, double minimum, double maximum) { return value >= minimum && value <= maximum; }

double unitsOf(const QSlider& slider, int position) { return QtValueControl::valueAt(slider, position); }

// The stored value as the control takes it, if it is one the control can take.
std::optional<QVariant> usable(const SettingRow& row, const QVariant& stored, QWidget* control) {
    if (!stored.isValid()) return std::nullopt;
    switch (row.kind) {
    case Kind::controlValue: {
        const auto* slider = qobject_cast<QSlider*>(control);
        const std::optional<double> value = numberIn(stored);
        if (!slider || !value ||
            !inRange(*value, unitsOf(*slider, slider->minimum()), unitsOf(*slider, slider->maximum())))
            return std::nullopt;
        return *value;
    }
    case Kind::minutes: {
        const auto* field = qobject_cast<QSpinBox*>(control);
        const std::optional<double> value = numberIn(stored);
        if (!value || std::floor(*value) != *value) return std::nullopt;
        if (field && !inRange(*value, field->minimum(), field->maximum())) return std::nullopt;
        return static_cast<int>(*value);
    }
    case Kind::choice: {
        const auto* combo = qobject_cast<QComboBox*>(control);
        const std::optional<double> value = numberIn(stored);
        if (!value || std::floor(*value) != *value || std::abs(*value) > 1e9) return std::nullopt;
        if (combo && combo->findData(static_cast<int>(*value)) < 0) return std::nullopt;
        return static_cast<int>(*value);
    }
    case Kind::flag:
        if (const std::optional<bool> flag = flagIn(stored)) return *flag;
        return std::nullopt;
    case Kind::text:
        if (const std::optional<QString> text = textIn(stored)) return *text;
        return std::nullopt;
    case Kind::textList:
        if (const std::optional<QStringList> texts = textListIn(stored)) return *texts;
        return std::nullopt;
    case Kind::percent: {
        const std::optional<double> value = numberIn(stored);
        if (!value || std::floor(*value) != *value || !inRange(*value, 0, 100)) return std::nullopt;
        return static_cast<int>(*value);
    }
    case Kind::geometry:
        if (stored.typeId() == QMetaType::QByteArray) return stored;
        return std::nullopt;
    }
    return std::nullopt;
}

// What the control holds now, in the kind's terms; the kind's default
// without a control.
QVariant currentOf(const SettingRow& row, QWidget* control) {
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && row.kind == Kind::choice) return combo->currentData();
    if (auto* slider = qobject_cast<QSlider*>(control)) return unitsOf(*slider, slider->value());
    if (auto* field = qobject_cast<QSpinBox*>(control)) return field->value();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->isChecked();
    if (auto* line = qobject_cast<QLineEdit*>(control)) return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    if (row.kind == Kind::flag) return false;
    if (row.kind == Kind::text) return QString();
    if (row.kind == Kind::textList) return QStringList();
    return {};
}

void put(const SettingRow& row, QWidget* control, const QVariant& value) {
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && row.kind == Kind::choice) {
        combo->setCurrentIndex(combo->findData(value.toInt()));
        return;
    }
    if (auto* slider = qobject_cast<QSlider*>(control))
        slider->setValue(QtValueControl::positionFor(*slider, value.toDouble()));
    else if (auto* field = qobject_cast<QSpinBox*>(control))
        field->setValue(value.toInt());
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setChecked(value.toBool());
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(value.toString());
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentText(value.toString());
}

QWidget* controlOf(const SettingRow& row, QWidget& panel) {
    return row.control ? panel.findChild<QWidget*>(row.control) : nullptr;
}

}  // namespace

struct WindowSettings::Impl {
    Impl() : path(settingsPath()) {
        if (isOursToUse(path)) file.emplace(path, QSettings::IniFormat);
    }

    QVariant read(const char* key) const { return file ? file->value(key) : thisRun.value(key); }
    void write(const char* key, const QVariant& value) {
        if (file)
            file->setValue(key, value);
        else
            thisRun.insert(key, value);
    }

    void remember(const SettingRow& row, QWidget* control) { write(row.key, currentOf(row, control)); }

    // Calls `remember` whenever a person (or the application) changes the control.
    void followControl(const SettingRow& row, QWidget* control, const std::function<bool()>& personsControls) {
        auto save = [this, &row, control] { remember(row, control); };
        if (auto* slider = qobject_cast<QSlider*>(control)) {
            QObject::connect(slider, &QSlider::valueChanged, slider, [save, personsControls] {
                if (!personsControls || personsControls()) save();
            });
        } else if (auto* field = qobject_cast<QSpinBox*>(control)) {
            // Taken from a person (typed, stepped, set by a screen reader),
            // never the controller's count, focused or not.
            QObject::connect(field, &QSpinBox::valueChanged, field, [field, save] {
                if (!toolkit::settingByController(*field)) save();
            });
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QObject::connect(button, &QAbstractButton::toggled, button, save);
        } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
            QObject::connect(line, &QLineEdit::textChanged, line, save);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QObject::connect(combo, &QComboBox::currentTextChanged, combo, save);
        }
    }

    QString path;
    std::optional<QSettings> file;  // none: the name holds something not ours
    QVariantMap thisRun;            // without a file, what this run sets
};

WindowSettings::WindowSettings() : impl_(std::make_unique<Impl>()) {}
WindowSettings::~WindowSettings() = default;

void WindowSettings::restore(QWidget& panel) {
    for (const SettingRow& row : kSettings) {
        const std::optional<QVariant> stored = usable(row, impl_->read(row.key), controlOf(row, panel));
        if (!stored) continue;
        if (row.kind == Kind::geometry)
            panel.window()->restoreGeometry(stored->toByteArray());
        else
            put(row, controlOf(row, panel), *stored);
    }
}

void WindowSettings::follow(QWidget& panel, std::function<bool()> personsControls) {
    for (const SettingRow& row : kSettings)
        if (QWidget* control = controlOf(row, panel)) impl_->followControl(row, control, personsControls);
}

void WindowSettings::saveAtExit(QWidget& panel) {
    impl_->write(rowFor("window/geometry")->key, panel.window()->saveGeometry());
    if (impl_->file) impl_->file->sync();
}

QVariant WindowSettings::value(const char* key, QWidget& panel) const {
    const SettingRow* row = rowFor(key);
    if (!row) return {};
    QWidget* control = controlOf(*row, panel);
    return usable(*row, impl_->read(row->key), control).value_or(currentOf(*row, control));
}

void WindowSettings::setValue(const char* key, const QVariant& value) {
    if (rowFor(key)) impl_->write(key, value);
}

QString WindowSettings::fileName() const { return impl_->path; }
