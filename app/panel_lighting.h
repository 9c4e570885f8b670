// The panel window's instrument lighting: one brightness for every viewer,
// main and second copy. It starts at [MAIN] BRIGHTNESS; Ctrl+PgUp and
// Ctrl+PgDn step it by 5 % and keep it for the next start, saved as layout
// mode saves (the same file, the same atomic write) without entering layout
// mode, at most once a second while a key is held and never when the level is
// what the file holds; the dimmer's IOCP variable ([MAIN] DIMMER) sets it at
// a render tick as DimmerKnob rules (a turn at once, a flicker never), and a
// key press overrides it until the next value arrives. The "Conectar" button
// dims with them; layout mode's outlines and banner keep their colours.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "app/lighting.h"

struct PanelState;
class PanelWindow;
class QAction;
class QPalette;

class PanelLighting : public QObject {
    Q_OBJECT
public:
    // Adds the two keys to the window and gives every viewer the configured
    // level; says on standard error what the configuration refused or limited.
    explicit PanelLighting(PanelWindow& window);
    // Writes a level that is still waiting for its save.
    ~PanelLighting() override;

    // The level in percent, 5 … 100.
    int level() const { return level_; }
    // Gives every viewer the level (clamped to 5 … 100); a viewer draws once
    // when its level changes, and nothing when it does not.
    void setLevel(int percent);
    // One key press: a step up (direction > 0) or down, saved for the next start.
    void step(int direction);
    // The render tick: the dimmer's values set the level, a turn at once, a
    // change of a count or two once the knob has held it (DimmerKnob).
    void tick(const PanelState& state);
    // Writes the level the keys set last now if it differs from what the file
    // holds (the window closes). A level the knob set is never written: the
    // knob gives it again.
    void savePending();

    QAction* brighterAction() const { return brighter_; }
    QAction* dimmerAction() const { return dimmer_; }

    // The shortest time between two saves while a key is held.
    static constexpr int kSaveIntervalMs = 1000;

private:
    void scheduleSave();
    void save();
    void dimButton();

    PanelWindow& window_;
    int level_ = 100;
    int keyLevel_ = 100;    // the level the keys set last (or the INI's): the one kept for the next start
    int savedLevel_ = 100;  // as the save target holds it (read at start, or saved since)
    DimmerKnob knob_;
    QElapsedTimer clock_;  // the knob's time
    QAction* brighter_ = nullptr;
    QAction* dimmer_ = nullptr;
    QTimer saveTimer_;
    QElapsedTimer sinceSave_;
    std::string lastError_;
    std::unique_ptr<QPalette> buttonPalette_;  // the button's own, once it has been dimmed
};
