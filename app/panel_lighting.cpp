#include "app/panel_lighting.h"

#include <QAction>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

#include "app/ini_location.h"
#include "app/ini_update.h"
#include "app/layout_mode.h"
#include "app/lighting.h"
#include "app/panel_window.h"
#include "common/event_log.h"
#include "iocp/panel_state.h"
#include "scene/gl/viewer.h"

PanelLighting::PanelLighting(PanelWindow& window) : window_(window)
{
    const LightingConfig& config = window_.config().lighting;
    for (const std::string& message : config.messages)
        logEvent(message);
    if (const std::string line = describeLighting(config); !line.empty())
        logEvent(line);
    // The file may hold a level off the limits: it reads as the level used.
    savedLevel_ = keyLevel_ = config.brightness;
    level_ = kMaximumBrightness;  // what the viewers start at
    clock_.start();
    setLevel(config.brightness);

    auto addKey = [this](QKeySequence keys, int direction) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, direction] { step(direction); });
        window_.addAction(action);
        return action;
    };
    brighter_ = addKey(QKeySequence(Qt::CTRL | Qt::Key_PageUp), 1);
    dimmer_ = addKey(QKeySequence(Qt::CTRL | Qt::Key_PageDown), -1);

    // A coarse timer may fire up to 5 % early: saves would come closer than a second.
    saveTimer_.setSingleShot(true);
    saveTimer_.setTimerType(Qt::PreciseTimer);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { save(); });
}

PanelLighting::~PanelLighting() { savePending(); }

void PanelLighting::setLevel(int percent)
{
    percent = std::clamp(percent, kMinimumBrightness, kMaximumBrightness);
    if (percent == level_)
        return;
    level_ = percent;
    const float brightness = float(percent) / 100.0f;
    for (int i = 0; i < kInstrumentCount; ++i)
        for (scene::Viewer* viewer : {window_.mainViewer(i), window_.copyViewer(i)})
            if (viewer)
                viewer->setBrightness(brightness);
    dimButton();
}

// The "Conectar" button, the one light widget of the panel, dims with the
// viewers: its palette's colours scaled by the level, its own palette at 100 %.
void PanelLighting::dimButton()
{
    QPushButton* button = window_.connectButton();
    if (!button)
        return;
    if (!buttonPalette_) {
        if (level_ == kMaximumBrightness)
            return;
        buttonPalette_ = std::make_unique<QPalette>(button->palette());
    }
    QPalette dimmed = *buttonPalette_;
    if (level_ != kMaximumBrightness) {
        auto scaled = [this](int channel) { return (channel * level_ + 50) / 100; };
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto g = QPalette::ColorGroup(group);
                const auto r = QPalette::ColorRole(role);
                const QColor c = dimmed.color(g, r);
                dimmed.setColor(g, r, QColor(scaled(c.red()), scaled(c.green()), scaled(c.blue()), c.alpha()));
            }
        }
    }
    button->setPalette(dimmed);
}

void PanelLighting::step(int direction)
{
    knob_.overrideByKey();
    const int before = level_;
    setLevel(steppedBrightness(level_, direction));
    if (level_ == before)
        return;
    keyLevel_ = level_;
    scheduleSave();
}

void PanelLighting::tick(const PanelState& state)
{
    if (const std::optional<int> knob = knob_.tick(state.FDimmer, state.FDimmerArrivals, level_, clock_.elapsed()))
        setLevel(*knob);
}

void PanelLighting::scheduleSave()
{
    if (saveTimer_.isActive())
        return;  // the save waiting takes the level as it is then
    const qint64 since = sinceSave_.isValid() ? sinceSave_.elapsed() : kSaveIntervalMs;
    if (since >= kSaveIntervalMs)
        save();
    else
        saveTimer_.start(int(kSaveIntervalMs - since) + 1);  // elapsed() counts whole milliseconds
}

void PanelLighting::savePending()
{
    saveTimer_.stop();
    save();
}

void PanelLighting::save()
{
    if (keyLevel_ == savedLevel_)
        return;
    LayoutMode& layout = *window_.layoutMode();
    const std::string error = layout.writeToSaveTarget({IniChange{"MAIN", "BRIGHTNESS", formatIniInteger(keyLevel_)}});
    sinceSave_.start();
    if (!error.empty()) {
        // Told once; a key held on a read-only file would repeat it every second.
        if (error != lastError_)
            logEvent("brightness not saved: " + error);
        lastError_ = error;
        return;
    }
    lastError_.clear();
    savedLevel_ = keyLevel_;
    logEvent("brightness " + std::to_string(keyLevel_) + " % saved to " + layout.saveTarget().path);
}
